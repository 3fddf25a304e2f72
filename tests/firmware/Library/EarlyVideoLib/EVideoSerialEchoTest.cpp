// The console's serial echo through the real serial port library, read back
// from the UART's transcript: what EVideoPrint and EVideoPrintAt send with
// and without AlsoSerial (also with the console switched off), which line
// ends the format and its arguments give, the print buffer's cut, the erase
// sequence of a clear, and a disabled port that only loses the echo.
#include <functional>

#include "tests/firmware/support/ConsoleTest.h"

#include <Library/EarlyVideoLib.h>

namespace tvx::test {
namespace {

constexpr uint16_t kCursorOff = 0xFFFF;

struct EchoCase {
  const char* name;
  uint16_t cursorBefore;
  std::function<void()> print;
  std::string serial;  // the transcript's bytes afterwards
  unsigned row;        // the row the text must be on, or kNoRow
  std::string text;    // that row afterwards, trailing blanks removed
};

constexpr unsigned kNoRow = 99;

// Test listings name a case by its name.
void PrintTo(const EchoCase& c, std::ostream* out) {
  *out << c.name;
}

class EVideoEchoTest : public ConsoleTest, public ::testing::WithParamInterface<EchoCase> {};

TEST_P(EVideoEchoTest, SendsTheFormattedBytesWhenAskedWhateverTheScreenDoes) {
  startConsole();
  ASSERT_EQ(serial(), "") << "the console's bring-up sends nothing";
  labelRows();
  setCursorWord(GetParam().cursorBefore);

  call(GetParam().print);

  EXPECT_EQ(serial(), GetParam().serial);
  if (GetParam().row != kNoRow) {
    EXPECT_EQ(row(GetParam().row), GetParam().text);
  } else {
    // The switched-off console leaves every row as it was.
    for (unsigned r = 0; r < 25; ++r) EXPECT_EQ(row(r).substr(0, 6), rowLabel(r));
  }
}

const std::string k300(300, 'q');

INSTANTIATE_TEST_SUITE_P(
    Cases, EVideoEchoTest,
    ::testing::Values(
        EchoCase{"PrintEchoes", cell(6, 0), [] { EVideoPrint(TRUE, 0x07, "ab %a %d", "cd", 42); }, "ab cd 42", 6,
                 "ab cd 42"},
        EchoCase{"PrintWithoutSerial", cell(6, 0), [] { EVideoPrint(FALSE, 0x07, "ab %a %d", "cd", 42); }, "", 6,
                 "ab cd 42"},
        // The screen skips the text, the port still gets it.
        EchoCase{"PrintWhileSwitchedOff", kCursorOff, [] { EVideoPrint(TRUE, 0x07, "ab\n"); }, "ab\r\n", kNoRow, ""},
        EchoCase{"PrintWhileSwitchedOffWithoutSerial", kCursorOff, [] { EVideoPrint(FALSE, 0x07, "ab\n"); }, "", kNoRow,
                 ""},
        EchoCase{"PrintAtEchoes", cell(2, 2), [] { EVideoPrintAt(TRUE, 0x0E, 9, 40, "x%dy", 5); }, "x5y", 9,
                 "Row 09" + at(34, "x5y")},
        EchoCase{"PrintAtWithoutSerial", cell(2, 2), [] { EVideoPrintAt(FALSE, 0x0E, 9, 40, "x%dy", 5); }, "", 9,
                 "Row 09" + at(34, "x5y")},
        EchoCase{"PrintAtWhileSwitchedOff", kCursorOff, [] { EVideoPrintAt(TRUE, 0x0E, 9, 40, "x%dy", 5); }, "x5y", 9,
                 "Row 09" + at(34, "x5y")},
        // A format's line feed becomes "\r\n" on the line too, a "\r\n" of
        // the format stays one pair, and an argument's lone "\n" is sent as
        // it stands.
        EchoCase{"LineEndsOfTheFormatAndOfAnArgument", cell(6, 0), [] { EVideoPrint(TRUE, 0, "a\nb\r\n%a|", "c\nd"); },
                 "a\r\nb\r\nc\nd|", 8, "cow 08"},
        // 300 characters are formatted into 256 bytes: the port gets the
        // same 255 as the screen.
        EchoCase{"TextLongerThanThePrintBufferIsCutAlike", cell(5, 0), [] { EVideoPrint(TRUE, 0, "%a", k300.c_str()); },
                 std::string(255, 'q'), 8, std::string(15, 'q')}),
    [](const ::testing::TestParamInfo<EchoCase>& test) { return std::string(test.param.name); });

using EVideoSerialTest = ConsoleTest;

TEST_F(EVideoSerialTest, ClearingWithSerialSendsTheEraseDisplaySequence) {
  startConsole();
  labelRows();

  call([] { ClearEVideoScreen(FALSE); });
  EXPECT_EQ(serial(), "");
  labelRows();
  call([] { ClearEVideoScreen(TRUE); });

  const auto& bytes = server().serialTranscript().bytes();
  ASSERT_EQ(bytes.size(), 4u);
  const uint8_t expected[] = {0x1B, 0x5B, 0x32, 0x4A};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(bytes[i].value, expected[i]) << "byte " << i;
    EXPECT_EQ(bytes[i].base, 0x3F8) << "byte " << i;
  }
  EXPECT_EQ(row(0), "");
  EXPECT_EQ(row(24), "");
  EXPECT_EQ(cursorWord(), 0);
}

// NVRAM chooses no UART: the text still reaches the screen, nothing reaches
// either UART, and nothing is asserted.
TEST_F(EVideoSerialTest, ADisabledPortLosesOnlyTheEcho) {
  scenario.server.nvram[0x274] = 0;
  startConsole();

  call([] { EVideoPrint(TRUE, 0x07, "on screen\n"); });
  call([] { EVideoPrintAt(TRUE, 0x07, 8, 0, "also"); });
  EXPECT_EQ(row(0), "on screen");
  EXPECT_EQ(row(8), "also");
  call([] { ClearEVideoScreen(TRUE); });

  EXPECT_EQ(row(0), "");
  EXPECT_TRUE(server().serialTranscript().bytes().empty());
  EXPECT_TRUE(record().asserts.empty());
}

}  // namespace
}  // namespace tvx::test
