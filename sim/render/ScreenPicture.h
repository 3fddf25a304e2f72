// The picture a monitor shows of the text screen: 720 x 400 pixels, 9 x 16
// pixels a cell, each glyph drawn from the font in plane 2 with the cell's
// colours. The ninth column is the background, or for characters 0xC0-0xDF
// with line graphics enabled a copy of the eighth. The cursor fills its scan
// lines in the cell's foreground colour.
//
// Blinking: a still picture is the first frame of the blink period, in
// which blinking characters and the cursor are both visible; blinking
// cells therefore look exactly like steady ones.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/devices/VgaState.h"
#include "sim/render/TextScreen.h"

namespace tvx::sim {

struct Picture {
  unsigned width = 0;
  unsigned height = 0;
  std::vector<uint8_t> rgb;  // row-major, three bytes a pixel

  Rgb at(unsigned x, unsigned y) const {
    const std::size_t i = (std::size_t{y} * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

inline constexpr unsigned kPictureWidth = kScreenColumns * kCellWidth;
inline constexpr unsigned kPictureHeight = kScreenRows * kCellHeight;

Picture renderPicture(const VgaState& vga);

}  // namespace tvx::sim
