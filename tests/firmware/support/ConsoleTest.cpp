// Test support for the early console.
#include "tests/firmware/support/ConsoleTest.h"

#include <cstdio>

#include "sim/render/ScreenText.h"

#include <Init/TvxInitPeim/Enumerate.h>
#include <Init/TvxInitPeim/Fn0.h>
#include <Library/EarlyVideoLib.h>

namespace tvx::test {

namespace {

// Runs the early video code on a simulated server and lets a test compare the displayed screen
// with what lies in video memory. Screen text and attributes come back through the renderer, while
// fill() and the state-word accessors go through machine memory. Firmware steps run inside call(),
// with enumeration ahead of InitEVideo.
constexpr uint64_t kTextPage = 0xB8000;
constexpr uint64_t kCursorWord = 0xBFFD2;
constexpr uint64_t kProgressWord = 0xBFFD6;

}  // namespace

void ConsoleTest::enumerate() {
  call([] {
    InitializeFn0Services();
    FindandEnumerateTarvex();
  });
}

void ConsoleTest::startConsole() {
  enumerate();
  call([] { InitEVideo(); });
}

sim::TextScreen ConsoleTest::screen() {
  return sim::readTextScreen(server().vga().state());
}

std::string ConsoleTest::row(unsigned r) {
  std::string line = sim::screenLines(screen())[r];
  // A blank row gives npos, which wraps to 0 when 1 is added, so the whole line is erased.
  line.erase(line.find_last_not_of(' ') + 1);
  return line;
}

uint8_t ConsoleTest::attribute(unsigned r, unsigned c) {
  return screen().at(r, c).attribute;
}

std::string ConsoleTest::serial() {
  return server().serialTranscript().text();
}

uint16_t ConsoleTest::cursorWord() {
  return static_cast<uint16_t>(server().machine().memRead(kCursorWord, 2));
}

void ConsoleTest::setCursorWord(uint16_t cursor) {
  server().machine().memWrite(kCursorWord, 2, cursor);
}

uint16_t ConsoleTest::progressWord() {
  return static_cast<uint16_t>(server().machine().memRead(kProgressWord, 2));
}

void ConsoleTest::fill(unsigned r, unsigned c, const std::string& text, uint8_t attr) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Row 1, column 2 is cell 82, so its first character lands at 0xB80A4. Nothing stops at column
    // 79: longer text runs on into the next row.
    const uint64_t cell = kTextPage + (uint64_t{r} * 80 + c + i) * 2;
    // The character is the low byte; the unsigned cast keeps a negative char from spilling into
    // the attribute.
    server().machine().memWrite(cell, 2, uint64_t{attr} << 8 | static_cast<uint8_t>(text[i]));
  }
}

void ConsoleTest::labelRows() {
  for (unsigned r = 0; r < 25; ++r) fill(r, 0, rowLabel(r));
}

std::string at(unsigned column, const std::string& text) {
  return std::string(column, ' ') + text;
}

uint16_t cell(unsigned r, unsigned c) {
  return static_cast<uint16_t>(r * 80 + c);
}

std::string rowLabel(unsigned r) {
  char label[8];
  std::snprintf(label, sizeof label, "Row %02u", r);
  return label;
}

}  // namespace tvx::test
