// Debug-message formats: unpacking the arguments the debug library packed
// behind a format, and formatting the message the way the firmware's print
// library would have.
//
// Packing walks the format: after each "%" the characters ".", "-", "+",
// " " and digits are skipped, "l"/"L" marks the argument 64-bit, and "*"
// takes a 4-byte width. Then "p" takes a pointer-sized value (8 bytes when
// marked), "X", "x" and "d" take 4 bytes (8 when marked), and "s", "S", "a",
// "g", "t", "c" and "r" take a pointer-sized value; anything else takes
// nothing. Arguments follow each other without alignment.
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

// Width and precision beyond this are clamped, so a corrupt record cannot
// make the decoder build a huge string.
inline constexpr std::size_t kMaxFieldWidth = 1024;

// One "%" directive as written, with the arguments packing gave it.
struct FormatDirective {
  std::string text;             // "%-08lx", as in the format
  char type = 0;                // the type character; 0 for a "%" that ends the format
  bool wide = false;            // marked "l" or "L"
  std::vector<uint32_t> stars;  // the values "*" took, in order
  std::optional<uint64_t> argument;
};

// Literal text, or a directive.
struct FormatPiece {
  std::string literal;
  std::optional<FormatDirective> directive;
};

struct UnpackedFormat {
  std::vector<FormatPiece> pieces;
  std::size_t bytesUsed = 0;
  // Set when an argument would lie past the end of the argument area;
  // pieces then stop at the directive that could not be unpacked.
  std::optional<std::string> error;
};

// Bytes a directive of this type takes from the argument stream (0 for none).
std::size_t argumentBytes(char type, bool wide, unsigned pointerSize);

// Splits `format` into pieces and reads each directive's arguments from
// `area` (little-endian). pointerSize is 4 for the IA32 image, 8 for a
// 64-bit host.
UnpackedFormat unpackArguments(std::string_view format, std::span<const uint8_t> area, unsigned pointerSize);

// The text of one directive. Strings, GUIDs and times are read through
// `memory`. A directive that took no argument (other than "%%") shows as
// "%" and its type character.
std::string formatDirective(const FormatDirective& directive, const GuestMemory& memory, unsigned pointerSize);

// The whole message: literals as they are, directives formatted.
std::string formatMessage(const UnpackedFormat& unpacked, const GuestMemory& memory, unsigned pointerSize);

}  // namespace tvx::sim
