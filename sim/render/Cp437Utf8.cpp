// One character of code page 437 as UTF-8.
#include "sim/render/Cp437Unicode.h"

namespace tvx::sim {

// Looks the code up in kCp437ToUnicode and encodes the resulting code point as one, two or three
// UTF-8 bytes; a point of 0x2588, for instance, becomes E2 96 88.
std::string cp437ToUtf8(uint8_t code) {
  const char32_t point = kCp437ToUnicode[code];
  std::string text;
  if (point < 0x80) {
    text += static_cast<char>(point);
  } else if (point < 0x800) {
    text += static_cast<char>(0xC0 | (point >> 6));
    text += static_cast<char>(0x80 | (point & 0x3F));
  } else {
    text += static_cast<char>(0xE0 | (point >> 12));
    text += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (point & 0x3F));
  }
  return text;
}

}  // namespace tvx::sim
