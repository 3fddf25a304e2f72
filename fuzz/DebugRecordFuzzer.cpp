// The status-code listener's decoding of the debug library's records, as
// the PEI core hands them over: a debug message (error level, packed
// arguments, format) or an assertion (line, file, description), from the
// IA32 image (4-byte pointers) or the host build (8). Decoding never
// throws, every text it gives is bounded, and what the arguments name is
// read only through the guest memory.
//
// Input: a flags byte (bit 0: 8-byte pointers; bit 1: an assertion; bit 2:
// the record's declared size exceeds what was kept), the record's length
// byte, the record, then the guest memory window at FuzzGuestMemory::kBase.
#include <string>

#include "fuzz/support/Finding.h"
#include "fuzz/support/FuzzGuestMemory.h"
#include "fuzz/support/FuzzInput.h"
#include "sim/pei/StatusCodeListener.h"

namespace {

using namespace tvx;

// The longest text a record may decode to: twelve arguments of at most
// kGuestStringCap characters each, widths included, and the format.
constexpr std::size_t kTextBound = 64 * 1024;

constexpr uint32_t kDebugCode = 0x00000003;
constexpr uint32_t kUnrecoveredErrorCode = 0x90000002;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzInput input(data, size);
  const uint8_t flags = input.u8();
  const std::span<const uint8_t> record = input.bytes(input.u8());
  const fuzz::FuzzGuestMemory memory(input.rest());

  sim::StatusCodeReport report;
  sim::StatusCodeData extended;
  extended.headerSize = sizeof(EFI_STATUS_CODE_DATA);
  extended.bytes.assign(record.begin(), record.end());
  extended.size = static_cast<uint16_t>(record.size() + ((flags & 4) != 0 ? 1 : 0));
  extended.truncated = (flags & 4) != 0;
  if ((flags & 2) != 0) {
    report.type = kUnrecoveredErrorCode;
    report.value = sim::kAssertionStatusValue;
  } else {
    report.type = kDebugCode;
    extended.type = gEfiStatusCodeDataTypeDebugGuid;
  }
  report.data = std::move(extended);

  sim::StatusCodeListener listener(memory, (flags & 1) != 0 ? 8 : 4);
  listener.onStatusCode(report);
  for (const sim::DebugMessage& message : listener.messages()) {
    if (message.text.size() > kTextBound)
      fuzz::finding("a debug record decodes to " + std::to_string(message.text.size()) + " characters");
  }
  for (const sim::Assertion& assertion : listener.assertions()) {
    if (assertion.file.size() + assertion.description.size() > kTextBound)
      fuzz::finding("an assertion record decodes to a text that is too long");
  }
  std::size_t logged = 0;
  for (const std::string& line : listener.logLines()) logged += line.size();
  if (logged > kTextBound) fuzz::finding("a debug record logs " + std::to_string(logged) + " characters");
  return 0;
}
