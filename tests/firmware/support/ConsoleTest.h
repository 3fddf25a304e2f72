// Test support for the early console: a server whose ASIC is enumerated and
// whose console is up, the screen read back as the monitor shows it (the
// simulator's screen renderer over the VGA state), and the console's words
// and cells reached through the bus, as the firmware reaches them.
#pragma once

#include <string>

#include "sim/render/TextScreen.h"
#include "tests/firmware/support/ModuleTest.h"

namespace tvx::test {

class ConsoleTest : public ModuleTest {
 protected:
  // Installs the service PPIs and enumerates the ASIC, so that the legacy
  // VGA path and function 0 answer.
  void enumerate();
  // enumerate(), then InitEVideo on the first pass.
  void startConsole();

  // The screen as displayed.
  sim::TextScreen screen();
  // Row r as text, trailing blanks removed.
  std::string row(unsigned r);
  uint8_t attribute(unsigned r, unsigned c);
  // Every byte the server's UARTs have sent so far, in order.
  std::string serial();

  // The console's state words in video memory.
  uint16_t cursorWord();
  void setCursorWord(uint16_t cursor);
  uint16_t progressWord();
  // Writes text (and the attribute) into row r from column c, straight into
  // video memory.
  void fill(unsigned r, unsigned c, const std::string& text, uint8_t attribute = 0x07);
  // Writes "Row NN" at the start of every row.
  void labelRows();
};

// String of `column` blanks followed by text.
std::string at(unsigned column, const std::string& text);
// The cell index (and cursor word) of row r, column c.
uint16_t cell(unsigned r, unsigned c);
// What labelRows() writes at the start of row r: "Row 07".
std::string rowLabel(unsigned r);

}  // namespace tvx::test
