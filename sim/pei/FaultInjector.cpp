// Counting service calls and choosing the one that fails.
#include "sim/pei/FaultInjector.h"

#include <utility>

namespace tvx::sim {

namespace {

// Counts calls per service and picks out the one to fail. The names stand in the order of the
// PeiService enumerators, because both lookups convert between index and enumerator by a cast.
constexpr std::array<std::string_view, kPeiServiceCount> kNames = {
    "InstallPpi",       "LocatePpi", "NotifyPpi", "AllocatePool", "CreateHob",
    "ReportStatusCode", "PcdGet",    "PcdSet",    "Stall",
};

}  // namespace

std::string_view peiServiceName(PeiService service) {
  return kNames[static_cast<std::size_t>(service)];
}

std::optional<PeiService> peiServiceNamed(std::string_view name) {
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (kNames[i] == name) return static_cast<PeiService>(i);
  }
  return std::nullopt;
}

bool FaultInjector::countAndCheck(PeiService service) {
  // Incrementing first makes ordinals start at 1: a target ordinal of 3 matches the third call,
  // not the second or fourth.
  const uint32_t call = ++calls_[static_cast<std::size_t>(service)];
  return target_ && target_->service == service && target_->ordinal == call;
}

void FaultInjector::recordInjected(std::string call, std::size_t peiEvent, std::optional<EFI_GUID> guid,
                                   uint64_t token) {
  // Reads target_ unchecked, which a true countAndCheck guarantees to be set.
  injected_ = InjectedFault{*target_, std::move(call), peiEvent, guid, token};
}

}  // namespace tvx::sim
