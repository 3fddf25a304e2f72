// Debug-message formats: walking a format with the arguments the debug
// library packed behind it, and formatting the message the way the
// firmware's print library would have.
//
// Packing walks the format: after each "%" the characters ".", "-", "+",
// " " and digits are skipped, "l"/"L" marks the argument 64-bit, and "*"
// takes a 4-byte width. Then "p" takes a pointer-sized value (8 bytes when
// marked), "X", "x" and "d" take 4 bytes (8 when marked), and "s", "S", "a",
// "g", "t", "c" and "r" take a pointer-sized value; anything else takes
// nothing. Arguments follow each other without alignment.
//
// A message is formatted in one pass into one output buffer: literal runs
// are appended whole, each directive renders in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "sim/pei/GuestMemory.h"

namespace tvx::sim {

// Width and precision beyond this are clamped, so a corrupt record cannot
// make the decoder build a huge string.
inline constexpr std::size_t kMaxFieldWidth = 1024;

// The flags, width and precision of a directive, as the print library reads
// them ("*" values included).
struct FieldLayout {
  bool left = false;
  bool plus = false;
  bool space = false;
  bool zero = false;
  std::size_t width = 0;
  std::optional<std::size_t> precision;
};

// One "%" directive as written, with the arguments packing gave it.
struct FormatDirective {
  std::string_view text;  // "%-08lx", as in the format
  char type = 0;          // the type character; 0 for a "%" that ends the format
  bool wide = false;      // marked "l" or "L"
  FieldLayout layout;
  std::optional<uint64_t> argument;
};

// Receives the pieces of a format in order.
class FormatVisitor {
 public:
  virtual void literal(std::string_view text) = 0;
  virtual void directive(const FormatDirective& directive) = 0;

 protected:
  ~FormatVisitor() = default;
};

// Bytes a directive of this type takes from the argument stream (0 for none).
std::size_t argumentBytes(char type, bool wide, unsigned pointerSize);

// Walks `format`, reading each directive's arguments from `area`
// (little-endian), and hands literal runs and directives to `visitor` in
// order. pointerSize is 4 for the IA32 image, 8 for a 64-bit host. Returns
// why the walk stopped early when an argument would lie past the end of the
// area (the directive concerned is not visited), else nullopt.
std::optional<std::string> walkFormat(std::string_view format, std::span<const uint8_t> area, unsigned pointerSize,
                                      FormatVisitor& visitor);

// Appends the text of one directive. Strings, GUIDs and times are read
// through `memory`. A directive that took no argument (other than "%%")
// shows as "%" and its type character.
void appendDirective(std::string& out, const FormatDirective& directive, const GuestMemory& memory,
                     unsigned pointerSize);

// Appends the whole message: literals as they are, directives formatted.
// When an argument lies past the area, `out` is left as it was and the
// reason is returned.
std::optional<std::string> appendMessage(std::string& out, std::string_view format, std::span<const uint8_t> area,
                                         const GuestMemory& memory, unsigned pointerSize);

}  // namespace tvx::sim
