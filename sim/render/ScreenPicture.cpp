// Drawing the text screen's cells pixel by pixel.
#include "sim/render/ScreenPicture.h"

namespace tvx::sim {

namespace {

// Turns VGA state into an RGB picture in two stages: readTextScreen resolves each cell's colours,
// glyph address and the cursor, then the loops here fetch the glyph rows from plane 2 and write
// the pixels. A screen that is not displayed stays the black the buffer was filled with.
constexpr uint8_t kLineGraphicsFirst = 0xC0;
constexpr uint8_t kLineGraphicsLast = 0xDF;

}  // namespace

Picture renderPicture(const VgaState& vga) {
  Picture picture;
  picture.width = kPictureWidth;
  picture.height = kPictureHeight;
  picture.rgb.assign(std::size_t{kPictureWidth} * kPictureHeight * 3, 0);
  const TextScreen screen = readTextScreen(vga);
  if (!screen.displayed) return picture;

  for (unsigned row = 0; row < kScreenRows; ++row) {
    for (unsigned column = 0; column < kScreenColumns; ++column) {
      const TextCell& cell = screen.at(row, column);
      const bool repeatEighth =
          screen.lineGraphics && cell.code >= kLineGraphicsFirst && cell.code <= kLineGraphicsLast;
      const bool cursorCell = screen.cursor && screen.cursor->row == row && screen.cursor->column == column;
      for (unsigned line = 0; line < kCellHeight; ++line) {
        const uint8_t bits = vga.plane(2, (cell.glyphAddress + line) % VgaState::kPlaneSize);
        const bool cursorLine =
            cursorCell && line >= screen.cursor->firstScanLine && line <= screen.cursor->lastScanLine;
        uint8_t* pixel =
            &picture.rgb[((std::size_t{row} * kCellHeight + line) * kPictureWidth + column * kCellWidth) * 3];
        for (unsigned dot = 0; dot < kCellWidth; ++dot, pixel += 3) {
          // Bit 7 is the leftmost dot. A cursor line lights all nine dots, whatever the glyph
          // holds.
          const bool on = cursorLine || (dot < 8 ? ((bits >> (7 - dot)) & 1) != 0 : repeatEighth && (bits & 1) != 0);
          const Rgb& colour = on ? cell.foreground : cell.background;
          pixel[0] = colour.red;
          pixel[1] = colour.green;
          pixel[2] = colour.blue;
        }
      }
    }
  }
  return picture;
}

}  // namespace tvx::sim
