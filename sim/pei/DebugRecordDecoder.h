// The two records the module's debug library sends as status-code extended
// data: a debug message and a failed assertion.
//
// Debug message (after the 20-byte data header): bytes 0-3 padding, 4-7 the
// error level (UINT32 LE), 8-103 the packed arguments, from 104 the
// NUL-terminated format string.
// Assertion: bytes 20-23 the line number (UINT32 LE), from 32 the
// NUL-terminated file name and right after it the NUL-terminated
// description; the other bytes are unused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "sim/pei/GuestMemory.h"

namespace tvx::sim {

inline constexpr std::size_t kDebugRecordLevelOffset = 4;
inline constexpr std::size_t kDebugRecordArgumentOffset = 8;
inline constexpr std::size_t kDebugRecordArgumentBytes = 96;
inline constexpr std::size_t kDebugRecordFormatOffset = 104;
inline constexpr std::size_t kAssertionRecordLineOffset = 20;
inline constexpr std::size_t kAssertionRecordFileOffset = 32;

struct DebugMessage {
  uint32_t errorLevel = 0;
  std::string format;
  // The formatted text; "<undecodable debug record: ...>" when the record
  // could not be decoded.
  std::string text;
  // Why the record did not decode cleanly; empty when it did.
  std::string note;
};

struct Assertion {
  std::string file;
  uint32_t line = 0;
  // The failed condition; "<undecodable assertion record: ...>" when the
  // record could not be decoded.
  std::string description;
  std::string note;
};

// Reads a debug message record's level and format, and notes what is wrong
// with it, without formatting its text (a record too short to hold a format
// gets the text "<undecodable debug record: ...>").
DebugMessage readDebugRecord(std::span<const uint8_t> data);

// Decodes a debug message record (the data bytes after the header).
// Strings named by the arguments are read through `memory`; pointerSize is
// that of the image that packed the arguments.
DebugMessage decodeDebugRecord(std::span<const uint8_t> data, const GuestMemory& memory, unsigned pointerSize);

// Decodes an assertion record (the data bytes after the header).
Assertion decodeAssertionRecord(std::span<const uint8_t> data);

}  // namespace tvx::sim
