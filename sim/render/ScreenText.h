// The text screen as text: 25 lines of 80 characters (code page 437 drawn as
// Unicode, in UTF-8), either plain or with each cell's colours as 24-bit
// ANSI escapes for a terminal, and the attribute bytes as hex.
#pragma once

#include <string>
#include <vector>

#include "sim/render/TextScreen.h"

namespace tvx::sim {

std::vector<std::string> screenLines(const TextScreen& screen);
// The same lines with "ESC[38;2;R;G;B;48;2;R;G;Bm" wherever the colours
// change, each line reset to the terminal's colours at its end.
std::vector<std::string> screenLinesAnsi(const TextScreen& screen);
// 25 lines of 160 hex digits: each cell's attribute byte, left to right.
std::vector<std::string> attributeLines(const TextScreen& screen);

}  // namespace tvx::sim
