// The status-code listener.
#include "sim/pei/StatusCodeListener.h"

#include <exception>

#include "sim/common/GuidText.h"
#include "sim/common/PeiAbi.h"

namespace tvx::sim {

StatusCodeListener::StatusCodeListener() : memory_(&hostMemory_), pointerSize_(sizeof(void*)) {}

StatusCodeListener::StatusCodeListener(const GuestMemory& memory, unsigned pointerSize)
    : memory_(&memory), pointerSize_(pointerSize) {}

void StatusCodeListener::onStatusCode(const StatusCodeReport& report) {
  const uint32_t kind = report.type & EFI_STATUS_CODE_TYPE_MASK;
  const bool isMessage =
      kind == EFI_DEBUG_CODE && report.data && sameGuid(report.data->type, gEfiStatusCodeDataTypeDebugGuid);
  const bool isAssertion = kind == EFI_ERROR_CODE && report.value == kAssertionStatusValue;
  try {
    reports_.push_back(report);
    if (isMessage) {
      messages_.push_back(decodeDebugRecord(report.data->bytes, *memory_, pointerSize_));
      if (report.data->truncated && messages_.back().note.empty()) messages_.back().note = "record truncated";
    } else if (isAssertion) {
      if (report.data) {
        assertions_.push_back(decodeAssertionRecord(report.data->bytes));
      } else {
        Assertion assertion;
        assertion.note = "no extended data";
        assertion.description = "<undecodable assertion record: no extended data>";
        assertions_.push_back(std::move(assertion));
      }
    }
  } catch (const std::exception& error) {
    // Out of memory, most likely: note it if that is still possible, and
    // let the boot go on either way.
    try {
      if (isMessage) {
        DebugMessage message;
        message.note = error.what();
        message.text = std::string("<undecodable debug record: ") + error.what() + ">";
        messages_.push_back(std::move(message));
      }
    } catch (...) {
    }
  }
}

std::span<const StatusCodeReport> StatusCodeListener::statusCodes() const {
  return reports_;
}
std::span<const DebugMessage> StatusCodeListener::messages() const {
  return messages_;
}
std::span<const Assertion> StatusCodeListener::assertions() const {
  return assertions_;
}

std::vector<std::string> StatusCodeListener::logLines() const {
  std::vector<std::string> lines;
  std::string current;
  for (const DebugMessage& message : messages_) {
    for (char c : message.text) {
      if (c == '\n') {
        lines.push_back(std::move(current));
        current.clear();
      } else if (c != '\r') {
        current.push_back(c);
      }
    }
  }
  if (!current.empty()) lines.push_back(std::move(current));
  return lines;
}

}  // namespace tvx::sim
