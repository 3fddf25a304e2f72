// Listens to the PEI core's status codes: keeps every report in order and
// decodes the debug messages and assertions the module's debug library
// sends, for the boot report.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "sim/pei/DebugRecordDecoder.h"
#include "sim/pei/GuestMemory.h"
#include "sim/pei/StatusCodeReport.h"

namespace tvx::sim {

// Value of the assertion report: EFI_SOFTWARE_DXE_BS_DRIVER | EFI_SW_EC_ILLEGAL_SOFTWARE_STATE.
inline constexpr uint32_t kAssertionStatusValue = 0x03050007;

class StatusCodeListener final : public StatusCodeSink {
 public:
  // Reads strings from host memory, with the host's pointer size.
  StatusCodeListener();
  // Reads strings through `memory` (which must outlive the listener);
  // pointerSize is that of the image whose records are decoded.
  StatusCodeListener(const GuestMemory& memory, unsigned pointerSize);
  StatusCodeListener(const StatusCodeListener&) = delete;
  StatusCodeListener& operator=(const StatusCodeListener&) = delete;

  // Keeps the report; a debug message (type EFI_DEBUG_CODE with debug data)
  // or an assertion (type EFI_ERROR_CODE, value kAssertionStatusValue) is
  // decoded too. Never throws: what cannot be decoded becomes an entry
  // saying so.
  void onStatusCode(const StatusCodeReport& report) override;

  std::span<const StatusCodeReport> statusCodes() const;
  std::span<const DebugMessage> messages() const;
  std::span<const Assertion> assertions() const;
  // The messages' texts run together and split at "\n", with "\r" removed;
  // a last line without "\n" is kept.
  std::vector<std::string> logLines() const;

 private:
  HostGuestMemory hostMemory_;
  const GuestMemory* memory_;
  unsigned pointerSize_;
  std::vector<StatusCodeReport> reports_;
  std::vector<DebugMessage> messages_;
  std::vector<Assertion> assertions_;
};

}  // namespace tvx::sim
