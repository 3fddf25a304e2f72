// Lines of the text screen, with or without terminal colours.
#include "sim/render/ScreenText.h"

#include <cstdio>

#include "sim/render/Cp437Unicode.h"

namespace tvx::sim {

namespace {

// Turns a scanned TextScreen into one string per row. The plain and coloured variants share
// lines(), which converts each code through cp437ToUtf8 and, when colours are wanted, puts an
// escape before each cell whose colours differ from its left neighbour's. The attribute dump is
// built separately, from the raw attribute bytes.
std::string colourEscape(const Rgb& foreground, const Rgb& background) {
  // The longest escape, with all six levels at three digits, takes 36 characters and the
  // terminating null, so 48 bytes hold it.
  char escape[48];
  std::snprintf(escape, sizeof escape, "\x1b[38;2;%u;%u;%u;48;2;%u;%u;%um", foreground.red, foreground.green,
                foreground.blue, background.red, background.green, background.blue);
  return escape;
}

std::vector<std::string> lines(const TextScreen& screen, bool colours) {
  std::vector<std::string> result;
  for (unsigned row = 0; row < kScreenRows; ++row) {
    std::string line;
    // Starts null on each row, so the first cell counts as changed: the previous row ended with a
    // reset and its colours no longer apply.
    const TextCell* previous = nullptr;
    for (unsigned column = 0; column < kScreenColumns; ++column) {
      const TextCell& cell = screen.at(row, column);
      const bool changed =
          previous == nullptr || previous->foreground != cell.foreground || previous->background != cell.background;
      if (colours && changed) line += colourEscape(cell.foreground, cell.background);
      line += cp437ToUtf8(cell.code);
      previous = &cell;
    }
    if (colours) line += "\x1b[0m";
    result.push_back(std::move(line));
  }
  return result;
}

}  // namespace

std::vector<std::string> screenLines(const TextScreen& screen) {
  return lines(screen, false);
}

std::vector<std::string> screenLinesAnsi(const TextScreen& screen) {
  return lines(screen, true);
}

std::vector<std::string> attributeLines(const TextScreen& screen) {
  std::vector<std::string> result;
  for (unsigned row = 0; row < kScreenRows; ++row) {
    std::string line;
    char pair[3];
    for (unsigned column = 0; column < kScreenColumns; ++column) {
      std::snprintf(pair, sizeof pair, "%02X", screen.at(row, column).attribute);
      line += pair;
    }
    result.push_back(std::move(line));
  }
  return result;
}

}  // namespace tvx::sim
