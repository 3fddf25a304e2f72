// Listens to the PEI core's status codes: keeps every report in order and
// decodes the debug messages and assertions the module's debug library
// sends, for the boot report.
//
// A debug message's text is formatted only when someone asks for it
// (messages(), logLines()); the strings its arguments name are copied when
// it is reported, so the text reads the same later. A listener that keeps
// the records only formats no text at all.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "sim/pei/ArgumentSnapshots.h"
#include "sim/pei/DebugRecordDecoder.h"
#include "sim/pei/GuestMemory.h"
#include "sim/pei/StatusCodeReport.h"

namespace tvx::sim {

// Value of the assertion report: EFI_SOFTWARE_DXE_BS_DRIVER | EFI_SW_EC_ILLEGAL_SOFTWARE_STATE.
inline constexpr uint32_t kAssertionStatusValue = 0x03050007;

enum class MessageDecoding : uint8_t {
  Text,         // messages are formatted when asked for
  RecordsOnly,  // the records are kept, no text is formatted (fuzzers, campaigns)
};

class StatusCodeListener final : public StatusCodeSink {
 public:
  // Reads strings from host memory, with the host's pointer size.
  explicit StatusCodeListener(MessageDecoding decoding = MessageDecoding::Text);
  // Reads strings through `memory` (which must outlive the listener);
  // pointerSize is that of the image whose records are decoded: 4 for the
  // IA32 image.
  StatusCodeListener(const GuestMemory& memory, unsigned pointerSize, MessageDecoding decoding = MessageDecoding::Text);
  StatusCodeListener(const StatusCodeListener&) = delete;
  StatusCodeListener& operator=(const StatusCodeListener&) = delete;

  // Keeps the report; a debug message (type EFI_DEBUG_CODE with debug data)
  // is kept for decoding, an assertion (type EFI_ERROR_CODE, value
  // kAssertionStatusValue) is decoded. Never throws: what cannot be kept or
  // decoded becomes an entry saying so.
  void onStatusCode(StatusCodeReport report) override;

  MessageDecoding decoding() const { return decoding_; }
  std::span<const StatusCodeReport> statusCodes() const;
  // The debug messages, in order. With MessageDecoding::Text the ones not
  // yet formatted are formatted now; with RecordsOnly each has its level and
  // format and an empty text. Valid until the next report.
  std::span<const DebugMessage> messages() const;
  std::span<const Assertion> assertions() const;
  // The messages' texts run together and split at "\n", with "\r" removed;
  // a last line without "\n" is kept. Empty with RecordsOnly.
  std::vector<std::string> logLines() const;

 private:
  // A debug message waiting to be decoded: its report and the copies of
  // what its arguments name, or why it could not be kept.
  struct KeptMessage {
    std::size_t report = 0;  // index into reports_
    ArgumentSnapshots::Range arguments;
    std::string failure;
  };

  void reserveForABoot();
  void decodePending() const;

  HostGuestMemory hostMemory_;
  const GuestMemory* memory_;
  unsigned pointerSize_;
  MessageDecoding decoding_;
  std::vector<StatusCodeReport> reports_;
  std::vector<KeptMessage> kept_;
  ArgumentSnapshots snapshots_;
  std::vector<Assertion> assertions_;
  // Decoded so far: those of the first kept_ entries.
  mutable std::vector<DebugMessage> messages_;
};

}  // namespace tvx::sim
