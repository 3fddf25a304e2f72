// Failing the N-th call of one platform service during a boot: the PEI
// core's services, the PCD PPI's gets and sets and the stall PPI count
// their calls here and fail the one that is chosen. Without an injector
// (the usual case) the services do not count at all.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sim/common/PeiAbi.h"

namespace tvx::sim {

// The services that can be failed, each with the failure it gives.
enum class PeiService : uint8_t {
  InstallPpi,        // EFI_OUT_OF_RESOURCES, nothing installed
  LocatePpi,         // EFI_NOT_FOUND
  NotifyPpi,         // EFI_OUT_OF_RESOURCES, nothing registered
  AllocatePool,      // EFI_OUT_OF_RESOURCES, a null buffer
  CreateHob,         // EFI_OUT_OF_RESOURCES, a null HOB
  ReportStatusCode,  // EFI_DEVICE_ERROR, nothing delivered
  PcdGet,            // any Get: 0 (FALSE, a null pointer), what a database without the token gives
  PcdSet,            // any Set: EFI_DEVICE_ERROR, nothing stored
  Stall,             // EFI_DEVICE_ERROR at once, no time passes
};

inline constexpr std::size_t kPeiServiceCount = 9;

// "AllocatePool", ...; the names campaigns and reports use.
std::string_view peiServiceName(PeiService service);
// The service of that name, if any.
std::optional<PeiService> peiServiceNamed(std::string_view name);

// One call to fail: the ordinal-th call (from 1) of the service.
struct FaultTarget {
  PeiService service = PeiService::AllocatePool;
  uint32_t ordinal = 1;
};

// The failed call as it happened.
struct InjectedFault {
  FaultTarget target;
  std::string call;              // the service and what it was asked, e.g. "LocatePpi 1CD65E16-... #0"
  std::size_t peiEvent = 0;      // index of the PEI core's event for that call
  std::optional<EFI_GUID> guid;  // the PPI (install, locate, notify) or token space (PCD) asked for
  uint64_t token = 0;            // the PCD token
};

class FaultInjector {
 public:
  // Counts every call and fails none.
  FaultInjector() = default;
  // Counts every call and fails the target.
  explicit FaultInjector(FaultTarget target) : target_(target) {}

  // Counts a call of the service; true when it is the one to fail.
  bool countAndCheck(PeiService service);
  // Records what the failed call was; the service calls this after a true
  // countAndCheck.
  void recordInjected(std::string call, std::size_t peiEvent, std::optional<EFI_GUID> guid = std::nullopt,
                      uint64_t token = 0);

  // Calls of the service counted so far.
  uint32_t calls(PeiService service) const { return calls_[static_cast<std::size_t>(service)]; }
  const std::optional<FaultTarget>& target() const { return target_; }
  // The failed call, once it has happened.
  const std::optional<InjectedFault>& injected() const { return injected_; }

 private:
  std::array<uint32_t, kPeiServiceCount> calls_{};
  std::optional<FaultTarget> target_;
  std::optional<InjectedFault> injected_;
};

}  // namespace tvx::sim
