// Decoding of debug-message and assertion records.
#include "sim/pei/DebugRecordDecoder.h"

#include <cstring>
#include <optional>

#include "sim/pei/FormatDecoder.h"

namespace tvx::sim {

namespace {

// Turns the raw bytes of debug-message and assertion records into structs. Both decoders first
// check that the record reaches its first string, which also covers the fixed fields before it,
// since readUint32 does no bounds check of its own. Strings are then read by readCString, which
// stays inside the data and reports a missing NUL. Problems go into the result's note, and a
// record that cannot be decoded gets a marker as its text or description.
uint32_t readUint32(std::span<const uint8_t> data, std::size_t offset) {
  return static_cast<uint32_t>(data[offset]) | static_cast<uint32_t>(data[offset + 1]) << 8 |
         static_cast<uint32_t>(data[offset + 2]) << 16 | static_cast<uint32_t>(data[offset + 3]) << 24;
}

// The NUL-terminated string starting at `offset`, bounded by the data; the
// second member is the offset after its NUL, or nullopt when it has none.
std::pair<std::string, std::optional<std::size_t>> readCString(std::span<const uint8_t> data, std::size_t offset) {
  // A record that ends exactly where its string should start gives an empty, unterminated string.
  if (offset >= data.size()) return {"", std::nullopt};
  const auto* begin = reinterpret_cast<const char*>(data.data() + offset);
  const std::size_t room = data.size() - offset;
  const auto* nul = static_cast<const char*>(std::memchr(begin, 0, room));
  if (nul == nullptr) return {std::string(begin, room), std::nullopt};
  // For "ab" and a NUL at offset 32 the second member is 35, where a following string would start.
  return {std::string(begin, static_cast<std::size_t>(nul - begin)),
          offset + static_cast<std::size_t>(nul - begin) + 1};
}

// Room for what the arguments add to a format, so that a message's text is
// usually allocated once.
constexpr std::size_t kTypicalExpansion = 64;

}  // namespace

// An unterminated format is kept up to the end of the data and only noted, so decodeDebugRecord
// still formats it.
DebugMessage readDebugRecord(std::span<const uint8_t> data) {
  DebugMessage message;
  if (data.size() < kDebugRecordFormatOffset) {
    message.note =
        std::to_string(data.size()) + " bytes, a debug record has at least " + std::to_string(kDebugRecordFormatOffset);
    message.text = "<undecodable debug record: " + message.note + ">";
    return message;
  }
  message.errorLevel = readUint32(data, kDebugRecordLevelOffset);
  auto [format, end] = readCString(data, kDebugRecordFormatOffset);
  message.format = std::move(format);
  if (!end) message.note = "format string not NUL-terminated";
  return message;
}

DebugMessage decodeDebugRecord(std::span<const uint8_t> data, const GuestMemory& memory, unsigned pointerSize) {
  DebugMessage message = readDebugRecord(data);
  // readDebugRecord has already set the text and note of a short record. Past this check the 96
  // argument bytes from offset 8 are all present, as they end at 104, where the format starts.
  if (data.size() < kDebugRecordFormatOffset) return message;
  message.text.reserve(message.format.size() + kTypicalExpansion);
  if (auto error =
          appendMessage(message.text, message.format,
                        data.subspan(kDebugRecordArgumentOffset, kDebugRecordArgumentBytes), memory, pointerSize)) {
    // appendMessage took back its partial output, so the marker replaces the text as a whole.
    message.note = *error;
    message.text = "<undecodable debug record: " + *error + ">";
  }
  return message;
}

Assertion decodeAssertionRecord(std::span<const uint8_t> data) {
  Assertion assertion;
  if (data.size() < kAssertionRecordFileOffset) {
    assertion.note = std::to_string(data.size()) + " bytes, an assertion record has at least " +
                     std::to_string(kAssertionRecordFileOffset);
    assertion.description = "<undecodable assertion record: " + assertion.note + ">";
    return assertion;
  }
  assertion.line = readUint32(data, kAssertionRecordLineOffset);
  auto [file, afterFile] = readCString(data, kAssertionRecordFileOffset);
  assertion.file = std::move(file);
  // The description has no fixed offset. Without the NUL of the file name its start is unknown, so
  // it stays empty.
  if (!afterFile) {
    assertion.note = "file name not NUL-terminated";
    return assertion;
  }
  auto [description, afterDescription] = readCString(data, *afterFile);
  assertion.description = std::move(description);
  if (!afterDescription) assertion.note = "description not NUL-terminated";
  return assertion;
}

}  // namespace tvx::sim
