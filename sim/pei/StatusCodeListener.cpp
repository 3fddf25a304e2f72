// The status-code listener.
#include "sim/pei/StatusCodeListener.h"

#include <exception>

#include "sim/common/GuidText.h"
#include "sim/common/PeiAbi.h"

namespace tvx::sim {

namespace {

// Sorts incoming status codes into reports, debug messages and assertions, and later turns the
// messages into text. onStatusCode runs while the module does: it stores the report, decodes an
// assertion at once and, for a message, only copies what its arguments name. decodePending does
// the formatting when messages() or logLines() asks, and caches the result.
bool isDebugMessage(const StatusCodeReport& report) {
  return (report.type & EFI_STATUS_CODE_TYPE_MASK) == EFI_DEBUG_CODE && report.data &&
         sameGuid(report.data->type, gEfiStatusCodeDataTypeDebugGuid);
}

bool isAssertion(const StatusCodeReport& report) {
  return (report.type & EFI_STATUS_CODE_TYPE_MASK) == EFI_ERROR_CODE && report.value == kAssertionStatusValue;
}

// The format of a debug record, up to its NUL or the end of the data.
std::string_view formatOf(std::span<const uint8_t> data) {
  // A record that ends exactly at the format's offset has no format byte either, hence the
  // inclusive comparison.
  if (data.size() <= kDebugRecordFormatOffset) return {};
  const auto* begin = reinterpret_cast<const char*>(data.data() + kDebugRecordFormatOffset);
  const std::string_view rest(begin, data.size() - kDebugRecordFormatOffset);
  return rest.substr(0, rest.find('\0'));
}

std::span<const uint8_t> argumentsOf(std::span<const uint8_t> data) {
  if (data.size() < kDebugRecordFormatOffset) return {};
  return data.subspan(kDebugRecordArgumentOffset, kDebugRecordArgumentBytes);
}

}  // namespace

// memory_ points at this object's own hostMemory_, so a memberwise copy would still read through
// the object it was copied from.
StatusCodeListener::StatusCodeListener(MessageDecoding decoding)
    : memory_(&hostMemory_), pointerSize_(sizeof(void*)), decoding_(decoding) {
  reserveForABoot();
}

StatusCodeListener::StatusCodeListener(const GuestMemory& memory, unsigned pointerSize, MessageDecoding decoding)
    : memory_(&memory), pointerSize_(pointerSize), decoding_(decoding) {
  reserveForABoot();
}

void StatusCodeListener::reserveForABoot() {
  // Room for a boot's reports (the default server's sends about 160), so
  // that they are not moved at every doubling while the module runs.
  constexpr std::size_t kExpectedReports = 256;
  reports_.reserve(kExpectedReports);
  kept_.reserve(kExpectedReports);
}

void StatusCodeListener::onStatusCode(StatusCodeReport report) {
  // Worked out before the report is moved away, because both the code after the move and the catch
  // block need it.
  const bool message = isDebugMessage(report);
  try {
    if (isAssertion(report)) {
      if (report.data) {
        assertions_.push_back(decodeAssertionRecord(report.data->bytes));
      } else {
        Assertion assertion;
        assertion.note = "no extended data";
        assertion.description = "<undecodable assertion record: no extended data>";
        assertions_.push_back(std::move(assertion));
      }
    }
    reports_.push_back(std::move(report));
    if (message) {
      KeptMessage kept;
      // An index stays right when reports_ grows and moves its elements; a pointer would not.
      kept.report = reports_.size() - 1;
      if (decoding_ == MessageDecoding::Text) {
        // What the arguments name may be gone by the time the text is asked for.
        const std::span<const uint8_t> data = reports_.back().data->bytes;
        kept.arguments = snapshots_.capture(formatOf(data), argumentsOf(data), *memory_, pointerSize_);
      }
      kept_.push_back(std::move(kept));
    }
  } catch (const std::exception& error) {
    // Out of memory, most likely: note it if that is still possible, and
    // let the boot go on either way.
    try {
      // The placeholder keeps the message's place in the order, even if its report was already
      // stored when the copying failed.
      if (message) {
        KeptMessage failed;
        failed.failure = error.what();
        kept_.push_back(std::move(failed));
      }
    } catch (...) {
    }
  }
}

void StatusCodeListener::decodePending() const {
  messages_.reserve(kept_.size());
  // messages_ runs parallel to kept_, so its size is the resume point: with 5 decoded and 8 kept,
  // only entries 5, 6 and 7 are handled.
  for (std::size_t i = messages_.size(); i < kept_.size(); ++i) {
    const KeptMessage& kept = kept_[i];
    DebugMessage message;
    // Must be tested before the report is looked up: a failed entry still has index 0, which would
    // name an unrelated report.
    if (!kept.failure.empty()) {
      message.note = kept.failure;
      message.text = "<undecodable debug record: " + kept.failure + ">";
    } else {
      const StatusCodeData& data = *reports_[kept.report].data;
      if (decoding_ == MessageDecoding::Text) {
        message = decodeDebugRecord(data.bytes, snapshots_.view(kept.arguments), pointerSize_);
      } else {
        message = readDebugRecord(data.bytes);
      }
      // A note from the decoder takes precedence over the truncation note.
      if (data.truncated && message.note.empty()) message.note = "record truncated";
    }
    messages_.push_back(std::move(message));
  }
}

std::span<const StatusCodeReport> StatusCodeListener::statusCodes() const {
  return reports_;
}

std::span<const DebugMessage> StatusCodeListener::messages() const {
  decodePending();
  return messages_;
}

std::span<const Assertion> StatusCodeListener::assertions() const {
  return assertions_;
}

std::vector<std::string> StatusCodeListener::logLines() const {
  std::vector<std::string> lines;
  if (decoding_ == MessageDecoding::RecordsOnly) return lines;
  const std::span<const DebugMessage> all = messages();
  lines.reserve(all.size());
  std::string current;
  // Appends `piece` to the current line without its "\r"s.
  auto append = [&](std::string_view piece) {
    for (std::size_t cr = piece.find('\r'); cr != std::string_view::npos; cr = piece.find('\r')) {
      current.append(piece.substr(0, cr));
      piece.remove_prefix(cr + 1);
    }
    current.append(piece);
  };
  for (const DebugMessage& message : all) {
    std::string_view text = message.text;
    // The unfinished line carries over between messages: "ab" followed by "c\nd" gives the lines
    // "abc" and "d".
    for (std::size_t newline = text.find('\n'); newline != std::string_view::npos; newline = text.find('\n')) {
      append(text.substr(0, newline));
      lines.push_back(std::move(current));
      // A moved-from string has an unspecified value, so it is emptied before the next line is
      // built.
      current.clear();
      text.remove_prefix(newline + 1);
    }
    append(text);
  }
  // Text that ends in a newline leaves nothing here, so no extra empty line is added; empty lines
  // between newlines are kept.
  if (!current.empty()) lines.push_back(std::move(current));
  return lines;
}

}  // namespace tvx::sim
