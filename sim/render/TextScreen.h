// The text screen as the VGA core displays it, read from its state alone:
// for each of the 80 x 25 cells the character and attribute the CRT
// controller scans out (start address, offset, word/byte/doubleword
// addressing), the colours the attribute byte gives through the attribute
// controller's palette and the DAC, whether the cell blinks, and where the
// hardware cursor is drawn.
//
// The geometry is that of the 80 x 25 text mode (9 x 16 cells); the timing
// registers are not interpreted. A display the sequencer switched off, or
// whose palette the attribute controller handed to the processor (index bit
// 5 clear), shows black blank cells.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "sim/devices/VgaState.h"

namespace tvx::sim {

inline constexpr unsigned kScreenColumns = 80;
inline constexpr unsigned kScreenRows = 25;
inline constexpr unsigned kCellWidth = 9;
inline constexpr unsigned kCellHeight = 16;

struct Rgb {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  bool operator==(const Rgb&) const = default;
};

struct TextCell {
  uint8_t code = 0x20;
  uint8_t attribute = 0;
  Rgb foreground;
  Rgb background;
  bool blinking = false;  // attribute bit 7 with blinking enabled
  // The character generator's plane-2 offset of this cell's glyph.
  uint32_t glyphAddress = 0;
};

struct CursorShape {
  unsigned row = 0;
  unsigned column = 0;
  unsigned firstScanLine = 0;
  unsigned lastScanLine = 0;
};

struct TextScreen {
  bool displayed = false;
  std::array<TextCell, kScreenColumns * kScreenRows> cells{};
  // The hardware cursor, when it is enabled and inside the screen.
  std::optional<CursorShape> cursor;
  // Attribute mode control bit 2: the ninth column of characters 0xC0-0xDF
  // repeats the eighth.
  bool lineGraphics = false;

  const TextCell& at(unsigned row, unsigned column) const { return cells[row * kScreenColumns + column]; }
};

TextScreen readTextScreen(const VgaState& vga);

// The colour an attribute nibble gives through the palette and the DAC.
Rgb attributeColour(const VgaState& vga, uint8_t colourIndex);

}  // namespace tvx::sim
