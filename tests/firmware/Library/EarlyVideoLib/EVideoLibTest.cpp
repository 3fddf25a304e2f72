// The console's text writer on the simulated VGA: word wrap, scrolling below
// the header rows, the cursor word, attribute 0, the switched-off console,
// the print buffer's limit, and the range checks of the cell and cursor
// routines, all read back from the screen as the monitor shows it.
#include <functional>

#include "tests/firmware/support/ConsoleTest.h"

#include <Library/EarlyVideoLib.h>

namespace tvx::test {
namespace {

// One run of the writer: the screen is prepared, the cursor word is set, `print` runs, and then
// the named rows and the cursor word are compared. A case holds data only; the steps are in the
// test body.
struct WriterCase {
  // Also becomes the suffix of the test's name, so it must be unique in the table and made of
  // letters, digits or underscores.
  const char* name;
  // A raw word rather than a row and column, so that it can hold values that are no cell: 2000 is
  // 25 * 80, one past the last cell, and 0xFFFF is the switched-off console.
  uint16_t cursorBefore;
  // A closure, because the print routines take a format with varying arguments and some cases call
  // EVideoPrint, others EVideoPrintAt.
  std::function<void()> print;
  // Rows expected afterwards (trailing blanks removed); rows not named are
  // checked only where a case says so.
  std::vector<std::pair<unsigned, std::string>> rows;
  // Compared in each case. With EVideoPrint on a switched-off console it must still be 0xFFFF,
  // while EVideoPrintAt replaces that value with a real position.
  uint16_t cursorAfter;
};

// Test listings name a case by its name.
void PrintTo(const WriterCase& c, std::ostream* out) {
  *out << c.name;
}

class EVideoWriterTest : public ConsoleTest, public ::testing::WithParamInterface<WriterCase> {};

// Text that overwrites a label leaves the rest of it standing, so a row shows exactly which cells
// were written: "wxyz" over "Row 11" reads "wxyz11".
TEST_P(EVideoWriterTest, LaysTheTextOutAndLeavesTheCursorAfterIt) {
  startConsole();
  labelRows();
  // Comes after labelRows, as the label would otherwise stand over the first Z's. A full row 13
  // makes a written blank visible, which trailing-blank removal would hide on an empty row.
  fill(13, 0, std::string(80, 'Z'));
  setCursorWord(GetParam().cursorBefore);

  call(GetParam().print);

  for (const auto& [r, text] : GetParam().rows) EXPECT_EQ(row(r), text) << "row " << r;
  EXPECT_EQ(cursorWord(), GetParam().cursorAfter);
}

// The digit at index i is i % 10, so a lost or doubled character shifts the rest. Cut at 80, the
// second piece holds 20 digits and starts with '0' again.
const std::string kDigits100 = [] {
  std::string digits;
  for (int i = 0; i < 100; ++i) digits += static_cast<char>('0' + i % 10);
  return digits;
}();

// Columns follow from the label's six characters: at(68, "ab") after "Row 10" puts the text in
// column 74. There "ab" and its space fill columns 74 to 76, and "wxyz" from 77 would end past
// column 79, so it moves down. With the argument "ab\ncd" from column 10, the line feed leaves
// column 12 as it is, so "cd" lands in 12 and 13 and the cursor in 14. The 255 characters kept
// from 300 fill rows 5 to 7 (240) and 15 cells of row 8.
INSTANTIATE_TEST_SUITE_P(
    Cases, EVideoWriterTest,
    ::testing::Values(
        // Past the last row: rows 5-24 move up one, the header rows stay.
        WriterCase{"ScrollsWhenTheCursorIsPastTheLastRow",
                   2000,
                   [] { EVideoPrint(FALSE, 0, "abc"); },
                   {{0, "Row 00"}, {4, "Row 04"}, {5, "Row 06"}, {23, "Row 24"}, {24, "abc"}},
                   cell(24, 3)},
        WriterCase{"AWordThatDoesNotFitMovesWholeToTheNextRow",
                   cell(10, 74),
                   [] { EVideoPrint(FALSE, 0, "ab wxyz"); },
                   {{10, "Row 10" + at(68, "ab")}, {11, "wxyz11"}},
                   cell(11, 4)},
        WriterCase{"AWordOfMoreThan80CharactersIsCutEvery80",
                   cell(7, 10),
                   [] { EVideoPrint(FALSE, 0, "%a", kDigits100.c_str()); },
                   {{7, "Row 07"}, {8, kDigits100.substr(0, 80)}, {9, kDigits100.substr(80)}},
                   cell(9, 20)},
        WriterCase{"ASpaceAtColumn80LandsInColumn0OfTheNextRow",
                   cell(12, 78),
                   [] { EVideoPrint(FALSE, 0, "ab "); },
                   {{12, "Row 12" + at(72, "ab")}, {13, " " + std::string(79, 'Z')}},
                   cell(13, 0)},
        // The first space reaches column 80; the second is written there,
        // which is column 0 of the next row, where the next word starts.
        WriterCase{"TwoSpacesAtTheEndOfARow",
                   cell(12, 79),
                   [] { EVideoPrint(FALSE, 0, "  x"); },
                   {{13, "x" + std::string(79, 'Z')}},
                   cell(13, 1)},
        WriterCase{"ANewlineOfTheFormatReturnsToColumn0",
                   cell(6, 10),
                   [] { EVideoPrint(FALSE, 0, "Text\n"); },
                   {{6, "Row 06" + at(4, "Text")}},
                   cell(7, 0)},
        WriterCase{"ALoneNewlineOfAnArgumentKeepsTheColumn",
                   cell(6, 10),
                   [] { EVideoPrint(FALSE, 0, "%a", "ab\ncd"); },
                   {{6, "Row 06" + at(4, "ab")}, {7, "Row 07" + at(6, "cd")}},
                   cell(7, 14)},
        WriterCase{"ANewlineOnTheLastRowScrolls",
                   cell(24, 0),
                   [] { EVideoPrint(FALSE, 0, "a\nb"); },
                   {{4, "Row 04"}, {22, "Row 23"}, {23, "aow 24"}, {24, "b"}},
                   cell(24, 1)},
        WriterCase{"ASwitchedOffConsoleWritesNothingAtTheCursor",
                   0xFFFF,
                   [] { EVideoPrint(FALSE, 0x07, "abc"); },
                   {{0, "Row 00"}, {24, "Row 24"}},
                   0xFFFF},
        WriterCase{"PrintAtWritesEvenWhenTheConsoleIsSwitchedOff",
                   0xFFFF,
                   [] { EVideoPrintAt(FALSE, 0x07, 3, 10, "abc"); },
                   {{3, "Row 03" + at(4, "abc")}},
                   cell(3, 13)},
        // 300 characters are formatted into 256 bytes: 255 are written.
        WriterCase{"TextLongerThanThePrintBufferIsCut",
                   cell(5, 0),
                   [] { EVideoPrint(FALSE, 0, "%a", std::string(300, 'y').c_str()); },
                   {{5, std::string(80, 'y')}, {7, std::string(80, 'y')}, {8, std::string(15, 'y')}, {9, "Row 09"}},
                   cell(8, 15)},
        WriterCase{"AnEmptyStringOnlyStoresTheCursor",
                   0,
                   [] { EVideoPrintAt(FALSE, 0x07, 9, 33, ""); },
                   {{9, "Row 09"}},
                   cell(9, 33)}),
    [](const ::testing::TestParamInfo<WriterCase>& test) { return std::string(test.param.name); });

using EVideoLibTest = ConsoleTest;

// Two prints in a row without moving the cursor: the second continues in column 2, where the first
// stopped, so one row shows both the kept and the replaced attribute.
TEST_F(EVideoLibTest, AttributeZeroKeepsEachCellsAttribute) {
  startConsole();
  // 0x1E differs from the attribute of the second print, so a kept attribute can't be mistaken for
  // a written one.
  fill(8, 0, "----", 0x1E);
  setCursorWord(cell(8, 0));

  call([] { EVideoPrint(FALSE, 0, "ab"); });
  call([] { EVideoPrint(FALSE, 0x0B, "cd"); });

  EXPECT_EQ(row(8), "abcd");
  EXPECT_EQ(attribute(8, 0), 0x1E);
  EXPECT_EQ(attribute(8, 1), 0x1E);
  EXPECT_EQ(attribute(8, 2), 0x0B);
  EXPECT_EQ(attribute(8, 3), 0x0B);
}

// Column 80 is the highest the range check lets through. The cell is found by plain arithmetic: 3
// * 80 + 80 = 320, which is also 4 * 80 + 0.
TEST_F(EVideoLibTest, ACellAtColumn80IsColumn0OfTheNextRow) {
  startConsole();
  call([] { WriteCharAtLocation('x', 0x0E, 3, 80); });
  EXPECT_EQ(row(4), "x");
  EXPECT_EQ(attribute(4, 0), 0x0E);
}

TEST_F(EVideoLibTest, ClearingBlanksThePageAndHomesTheCursor) {
  startConsole();
  labelRows();
  // Fills the row up to the very last cell, with its own attribute, so a clear that stops one cell
  // short or blanks only the characters is noticed.
  fill(24, 70, "0123456789", 0x4F);
  setCursorWord(cell(17, 3));

  call([] { ClearEVideoScreen(FALSE); });

  // Starts at row 0: unlike scrolling, a clear takes the header rows too.
  for (unsigned r = 0; r < 25; ++r) EXPECT_EQ(row(r), "") << "row " << r;
  EXPECT_EQ(attribute(24, 79), 0x07);
  EXPECT_EQ(cursorWord(), 0);
}

// The line feed in the text must not scroll either, so all 25 labels are compared and not just the
// rows near the end.
TEST_F(EVideoLibTest, TextForARowBelowTheLastChangesNothing) {
  startConsole();
  labelRows();
  setCursorWord(cell(2, 2));

  call([] { EVideoPrintAt(FALSE, 0x07, 30, 0, "a\nb"); });

  for (unsigned r = 0; r < 25; ++r) EXPECT_EQ(row(r), rowLabel(r));
  EXPECT_EQ(cursorWord(), cell(2, 2));
  // The two texts differ only in the capital: "Row" is the check of WriteCharAtLocation, "row"
  // that of WriteCursorPosition. Both have to fire, since the print goes through both routines.
  EXPECT_TRUE(assertedWith(record(), "Row <= (25-1)"));
  EXPECT_TRUE(assertedWith(record(), "row <= (25-1)"));
}

// One call with a single argument out of range, and the two traces it must leave: an assertion and
// a line in the log.
struct RangeCase {
  const char* name;
  std::function<void()> call;
  // Compared as a whole with the recorded description, so it has to match the library's expression
  // to the letter, including the case of the names.
  const char* assertion;
  const char* message;
};

// Test listings name a case by its name.
void PrintTo(const RangeCase& c, std::ostream* out) {
  *out << c.name;
}

class EVideoRangeTest : public ConsoleTest, public ::testing::WithParamInterface<RangeCase> {};

// The assertion doesn't end the call: the routine goes on to log its message and returns, and the
// screen and cursor can be examined afterwards.
TEST_P(EVideoRangeTest, AnOutOfRangeArgumentIsAssertedReportedAndWritesNothing) {
  startConsole();
  labelRows();
  setCursorWord(cell(2, 2));

  call(GetParam().call);

  // `this->` is needed because the new local is already in scope in its own initializer and hides
  // the member function.
  sim::BootRecord record = this->record();
  // ASSERT rather than EXPECT, because the lines below index the first entry. Exactly one also
  // means that a bad argument isn't reported twice.
  ASSERT_EQ(record.asserts.size(), 1u);
  EXPECT_EQ(record.asserts[0].description, GetParam().assertion);
  EXPECT_EQ(record.asserts[0].file, "Library/EarlyVideoLib/EVideoLib.cpp");
  EXPECT_TRUE(logHas(record, GetParam().message));
  EXPECT_EQ(cursorWord(), cell(2, 2));
  EXPECT_EQ(row(0), "Row 00");
  EXPECT_EQ(row(24), "Row 24");
}

// The arguments are the first values past each limit: row 25 after 24, and column 81 rather than
// 80, because 80 is still accepted.
INSTANTIATE_TEST_SUITE_P(Cases, EVideoRangeTest,
                         ::testing::Values(RangeCase{"CursorRow25", [] { WriteCursorPosition(25, 0); }, "row <= (25-1)",
                                                     "WriteCursorPosition: Invalid cursor setting"},
                                           RangeCase{"CursorColumn81", [] { WriteCursorPosition(0, 81); }, "col <= 80",
                                                     "WriteCursorPosition: Invalid cursor setting"},
                                           RangeCase{"CharRow25", [] { WriteCharAtLocation('x', 0x07, 25, 0); },
                                                     "Row <= (25-1)", "WriteCharAtLocation: Invalid cursor setting"},
                                           RangeCase{"CharColumn81", [] { WriteCharAtLocation('x', 0x07, 24, 81); },
                                                     "Col <= 80", "WriteCharAtLocation: Invalid cursor setting"}),
                         [](const ::testing::TestParamInfo<RangeCase>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace tvx::test
