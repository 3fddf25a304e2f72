// The PEI core's event log: one entry per call that went through the
// services table (or was made on behalf of the platform), in order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sim/common/PeiAbi.h"

namespace tvx::sim {

enum class PeiEventKind : uint8_t {
  InstallPpi,        // one installed descriptor (guid), or a rejected list (no guid)
  LocatePpi,         // guid, instance, status
  NotifyRegistered,  // one registered descriptor (guid, detail "callback"/"dispatch"), or a rejected list
  NotifyRun,         // guid, instance (of the PPI), detail "callback"/"dispatch"; status nullopt if it never returned
  AllocatePool,      // size, status
  CreateHob,         // code (HOB type), size (length as rounded), status
  StatusCode,        // code (type), value, instance, guid (caller id), status
  Service,           // detail (service name), status: services that work but carry no data
  Unsupported,       // detail (service name), status
  Platform,          // detail: what a platform module recorded
};

const char* peiEventKindName(PeiEventKind kind);

struct PeiEvent {
  PeiEventKind kind = PeiEventKind::Platform;
  // False for what the platform did through the C++ interface rather than
  // the module through the services table.
  bool byModule = true;
  std::optional<EFI_GUID> guid;
  uint64_t instance = 0;
  uint64_t size = 0;
  uint32_t code = 0;
  uint32_t value = 0;
  // The canonical 32-bit result (see canonicalStatus).
  std::optional<uint32_t> status;
  std::string detail;
};

// One line of text for reports, e.g. "LocatePpi 1CD65E16-... #0 -> Not Found".
std::string describeEvent(const PeiEvent& event);

}  // namespace tvx::sim
