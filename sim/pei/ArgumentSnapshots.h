// What the arguments of debug messages point at, copied when each message
// is reported. A message names its strings, GUIDs and times by address, and
// the module's stack or pool may hold them only for the moment of the
// report; keeping copies lets the text be formatted later, when someone
// asks for it, exactly as it would have been formatted at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sim/pei/GuestMemory.h"

namespace tvx::sim {

class ArgumentSnapshots {
 public:
  // The copies taken for one message.
  struct Range {
    std::size_t first = 0;
    std::size_t count = 0;
  };

  // The copies of one message, read as the memory they came from. Reads of
  // anything that was not copied fail like unreadable memory.
  class View final : public GuestMemory {
   public:
    View(const ArgumentSnapshots& snapshots, Range range) : snapshots_(snapshots), range_(range) {}
    std::optional<std::string> readAscii(uint64_t address, std::size_t maxLength) const override;
    bool appendAscii(std::string& out, uint64_t address, std::size_t maxLength) const override;
    std::optional<std::u16string> readUtf16(uint64_t address, std::size_t maxLength) const override;
    std::optional<std::vector<uint8_t>> readBytes(uint64_t address, std::size_t size) const override;

   private:
    const ArgumentSnapshots& snapshots_;
    Range range_;
  };

  // Copies, through `memory`, what the "a", "s", "S", "g" and "t" arguments
  // of one message name, as far as the formatter would read them. Arguments
  // past the end of the area are left to the formatter to report.
  Range capture(std::string_view format, std::span<const uint8_t> area, const GuestMemory& memory,
                unsigned pointerSize);

  View view(Range range) const { return View(*this, range); }

 private:
  enum class Kind : uint8_t { Ascii, Utf16, Bytes };
  struct Copy {
    uint64_t address;
    Kind kind;
    bool readable;
    std::size_t limit;   // characters (or bytes) asked for when copying
    std::size_t offset;  // into bytes_
    std::size_t length;  // bytes kept
  };

  const Copy* find(Range range, uint64_t address, Kind kind, std::size_t limit) const;
  void add(uint64_t address, Kind kind, std::size_t limit, std::optional<std::string_view> bytes);
  void addAscii(uint64_t address, std::size_t limit, const GuestMemory& memory);

  std::vector<Copy> copies_;
  std::string bytes_;  // every copy, back to back
};

}  // namespace tvx::sim
