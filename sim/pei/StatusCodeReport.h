// A status code as the PEI core received it, copied out of the module's
// memory, and the interface of whoever listens for such reports.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "sim/common/PeiAbi.h"

namespace tvx::sim {

// The extended data of a report: its header fields and the bytes that
// followed the header.
struct StatusCodeData {
  uint16_t headerSize = 0;
  uint16_t size = 0;  // as the report declared it
  EFI_GUID type{};
  std::vector<uint8_t> bytes;  // at most kMaxStatusCodeDataBytes of the declared size
  bool truncated = false;      // the declared size was larger than what was kept
};

// Reports carrying more extended data than this keep only the first bytes.
inline constexpr std::size_t kMaxStatusCodeDataBytes = 4096;

struct StatusCodeReport {
  uint32_t type = 0;
  uint32_t value = 0;
  uint32_t instance = 0;
  std::optional<EFI_GUID> callerId;
  std::optional<StatusCodeData> data;
};

class StatusCodeSink {
 public:
  virtual ~StatusCodeSink() = default;
  // Receives one report, its own copy to keep; must not throw.
  virtual void onStatusCode(StatusCodeReport report) = 0;
};

}  // namespace tvx::sim
