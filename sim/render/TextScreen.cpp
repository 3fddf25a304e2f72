// Scanning the text page out of the planes as the CRT controller addresses it.
#include "sim/render/TextScreen.h"

namespace tvx::sim {

namespace {

// Sequencer.
constexpr unsigned kSeqClockingMode = 1;
constexpr unsigned kSeqCharacterMap = 3;
constexpr uint8_t kClockingScreenOff = 0x20;
// CRT controller.
constexpr unsigned kCrtcMaxScanLine = 0x09;
constexpr unsigned kCrtcCursorStart = 0x0A;
constexpr unsigned kCrtcCursorEnd = 0x0B;
constexpr unsigned kCrtcStartHigh = 0x0C;
constexpr unsigned kCrtcStartLow = 0x0D;
constexpr unsigned kCrtcCursorHigh = 0x0E;
constexpr unsigned kCrtcCursorLow = 0x0F;
constexpr unsigned kCrtcOffset = 0x13;
constexpr unsigned kCrtcUnderline = 0x14;
constexpr unsigned kCrtcModeControl = 0x17;
constexpr uint8_t kCursorDisable = 0x20;
constexpr uint8_t kUnderlineDoubleword = 0x40;
constexpr uint8_t kModeByte = 0x40;
constexpr uint8_t kModeAddressWrap = 0x20;
// Attribute controller.
constexpr unsigned kAcModeControl = 0x10;
constexpr unsigned kAcColourPlaneEnable = 0x12;
constexpr unsigned kAcColourSelect = 0x14;
constexpr uint8_t kAcModeBlink = 0x08;
constexpr uint8_t kAcModeLineGraphics = 0x04;
constexpr uint8_t kAcModePalette54 = 0x80;
constexpr uint8_t kAcIndexDisplay = 0x20;

// The eight character maps' offsets in plane 2, by map number.
constexpr uint32_t kCharacterMapOffset[8] = {0x0000, 0x4000, 0x8000, 0xC000, 0x2000, 0x6000, 0xA000, 0xE000};
constexpr uint32_t kGlyphSlot = 32;

// Widens a six-bit DAC level to eight bits by repeating its top two bits at the bottom, so the
// full range is reached: 63 gives 255, 32 gives 130 and 0 stays 0.
uint8_t expandLevel(uint8_t level) {
  return static_cast<uint8_t>((level << 2) | (level >> 4));
}

// The plane address of memory-address counter value `ma`.
uint32_t planeAddress(const VgaState& vga, uint32_t ma) {
  // Doubleword addressing is tested first, so it wins when the byte-mode bit is set as well.
  if ((vga.crtc[kCrtcUnderline] & kUnderlineDoubleword) != 0) return (ma << 2) & 0xFFFF;
  if ((vga.crtc[kCrtcModeControl] & kModeByte) != 0) return ma & 0xFFFF;
  // Word mode: the counter shifted left, bit 15 or 13 rotated into bit 0.
  const unsigned wrapBit = (vga.crtc[kCrtcModeControl] & kModeAddressWrap) != 0 ? 15 : 13;
  // With bit 13 as the wrap bit, counter 0x2001 gives 0x4003; with bit 15 it gives 0x4002.
  return ((ma << 1) | ((ma >> wrapBit) & 1)) & 0xFFFF;
}

}  // namespace

Rgb attributeColour(const VgaState& vga, uint8_t colourIndex) {
  // Colour planes that are not enabled drop out before the palette lookup, so several attribute
  // colours can end on the same palette register.
  const uint8_t index = colourIndex & vga.attribute[kAcColourPlaneEnable] & 0x0F;
  const uint8_t palette = vga.attribute[index] & 0x3F;
  const uint8_t select = vga.attribute[kAcColourSelect];
  // Colour select bits 2-3 become DAC index bits 6-7 above the six palette bits: select 0x04 with
  // palette 0x3F gives 0x7F.
  uint8_t dacIndex = static_cast<uint8_t>(((select & 0x0C) << 4) | palette);
  if ((vga.attribute[kAcModeControl] & kAcModePalette54) != 0) {
    // Here colour select also replaces palette bits 4-5: select 0x05 with palette 0x3F gives 0x5F.
    dacIndex = static_cast<uint8_t>(((select & 0x0F) << 4) | (palette & 0x0F));
  }
  const auto& entry = vga.dac[dacIndex & vga.dacPixelMask];
  return {expandLevel(entry[0]), expandLevel(entry[1]), expandLevel(entry[2])};
}

TextScreen readTextScreen(const VgaState& vga) {
  TextScreen screen;
  screen.displayed =
      (vga.sequencer[kSeqClockingMode] & kClockingScreenOff) == 0 && (vga.attributeIndex & kAcIndexDisplay) != 0;
  // The cells keep their defaults, black blanks, and the cursor stays empty.
  if (!screen.displayed) return screen;

  const uint8_t mode = vga.attribute[kAcModeControl];
  const bool blinkEnabled = (mode & kAcModeBlink) != 0;
  screen.lineGraphics = (mode & kAcModeLineGraphics) != 0;
  // Each map number is split: map A takes bits 2-3 with bit 5 as its high bit, map B bits 0-1 with
  // bit 4. A value of 0x10 therefore selects map 4 for B, at offset 0x2000, and map 0 for A.
  const uint8_t maps = vga.sequencer[kSeqCharacterMap];
  // Attribute bit 3 picks map A when it is set, map B when it is clear.
  const uint32_t mapA = kCharacterMapOffset[((maps >> 3) & 4) | ((maps >> 2) & 3)];
  const uint32_t mapB = kCharacterMapOffset[((maps >> 2) & 4) | (maps & 3)];

  const uint32_t start = (uint32_t{vga.crtc[kCrtcStartHigh]} << 8) | vga.crtc[kCrtcStartLow];
  // The stride is in counter values, not plane bytes: an offset register of 40 moves the counter
  // by 80 a row, whichever addressing mode planeAddress then applies.
  const uint32_t rowStride = 2u * vga.crtc[kCrtcOffset];
  for (unsigned row = 0; row < kScreenRows; ++row) {
    for (unsigned column = 0; column < kScreenColumns; ++column) {
      const uint32_t address = planeAddress(vga, start + row * rowStride + column);
      TextCell& cell = screen.cells[row * kScreenColumns + column];
      cell.code = vga.plane(0, address);
      cell.attribute = vga.plane(1, address);
      cell.blinking = blinkEnabled && (cell.attribute & 0x80) != 0;
      // With blinking enabled, attribute bit 7 is no longer part of the colour: 0xF0 has
      // background 7 then, and 15 otherwise.
      const uint8_t background = blinkEnabled ? (cell.attribute >> 4) & 0x07 : cell.attribute >> 4;
      cell.foreground = attributeColour(vga, cell.attribute & 0x0F);
      cell.background = attributeColour(vga, background);
      // Bit 3 both chooses the map and stays in the foreground index above. Glyphs lie 32 bytes
      // apart, so code 0x41 is 0x820 bytes into its map.
      cell.glyphAddress = ((cell.attribute & 0x08) != 0 ? mapA : mapB) + cell.code * kGlyphSlot;
    }
  }

  const uint8_t cursorStart = vga.crtc[kCrtcCursorStart];
  const unsigned lastLine = vga.crtc[kCrtcMaxScanLine] & 0x1F;
  if ((cursorStart & kCursorDisable) == 0) {
    const uint32_t location = (uint32_t{vga.crtc[kCrtcCursorHigh]} << 8) | vga.crtc[kCrtcCursorLow];
    const uint32_t first = cursorStart & 0x1F;
    const uint32_t last = vga.crtc[kCrtcCursorEnd] & 0x1F;
    // The cursor shows where the counter meets its location, and only when
    // its first scan line is not below its last.
    if (location >= start && rowStride != 0 && first <= last && first <= lastLine) {
      // The location is compared as a counter value, before planeAddress. With start 0 and stride
      // 80, location 165 is row 2, column 5. A stride above 80 leaves locations between the
      // visible rows, which the column check rejects.
      const uint32_t row = (location - start) / rowStride;
      const uint32_t column = (location - start) % rowStride;
      if (row < kScreenRows && column < kScreenColumns) {
        screen.cursor = CursorShape{row, column, first, last < lastLine ? last : lastLine};
      }
    }
  }
  return screen;
}

}  // namespace tvx::sim
