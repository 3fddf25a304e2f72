// Tests of the ASCII and UTF-16 string routines of BaseLib.
#include <gtest/gtest.h>

#include <cstring>

#include <Library/BaseLib.h>

namespace {

// Checks length, size, comparison and copy of NUL-terminated strings. The comparisons expect the
// exact difference of the first unequal bytes, not just its sign, and the copy is checked byte by
// byte.
TEST(StringTest, LengthsExcludeAndSizesIncludeTheNul) {
  EXPECT_EQ(AsciiStrLen(""), 0U);
  EXPECT_EQ(AsciiStrLen("abc"), 3U);
  EXPECT_EQ(AsciiStrSize(""), 1U);
  EXPECT_EQ(AsciiStrSize("abc"), 4U);
  // UTF-16 lengths count units, sizes count bytes.
  EXPECT_EQ(StrLen(u""), 0U);
  EXPECT_EQ(StrLen(u"h\u00e9llo"), 5U);
  EXPECT_EQ(StrSize(u""), 2U);
  // Five units and the NUL make 6 units of 2 bytes; the accented letter is a single unit.
  EXPECT_EQ(StrSize(u"h\u00e9llo"), 12U);
}

TEST(StringTest, CompareReturnsTheDifferenceOfUnsignedBytes) {
  struct {
    const char* First;
    const char* Second;
    INTN Expected;
  } const Cases[] = {
      {"", "", 0},
      {"abc", "abc", 0},
      {"abc", "abd", 'c' - 'd'},
      {"abd", "abc", 'd' - 'c'},
      {"ab", "abc", -'c'},
      {"abc", "ab", 'c'},
      // Bytes above 0x7F are larger than ASCII, not negative.
      {"\x80", "\x01", 0x7F},
      {"\x01", "\xFF", 0x01 - 0xFF},
  };
  for (const auto& Case : Cases) {
    EXPECT_EQ(AsciiStrCmp(Case.First, Case.Second), Case.Expected) << Case.First << " vs " << Case.Second;
  }
}

TEST(StringTest, BoundedCompareStopsAfterLength) {
  EXPECT_EQ(AsciiStrnCmp("abcX", "abcY", 3), 0);
  EXPECT_EQ(AsciiStrnCmp("abcX", "abcY", 4), 'X' - 'Y');
  // A bound past the end changes nothing: the comparison stops at the first difference or at the
  // NUL.
  EXPECT_EQ(AsciiStrnCmp("abcX", "abcY", 100), 'X' - 'Y');
  EXPECT_EQ(AsciiStrnCmp("a", "b", 0), 0);
  EXPECT_EQ(AsciiStrnCmp("ab", "abc", 3), -'c');
  EXPECT_EQ(AsciiStrnCmp("same", "same", 10), 0);
  // Unsigned bytes give 240 - 16 = 224; signed ones would give -32.
  EXPECT_EQ(AsciiStrnCmp("\xF0", "\x10", 1), 0xF0 - 0x10);
}

TEST(StringTest, CopyTakesTheNulAndNothingMore) {
  char Destination[8];
  // The filler exposes any write past the NUL: bytes 4 to 7 must still be '#'.
  std::memset(Destination, '#', sizeof(Destination));
  EXPECT_EQ(AsciiStrCpy(Destination, "abc"), Destination);
  EXPECT_EQ(std::memcmp(Destination, "abc\0####", sizeof(Destination)), 0);
}

}  // namespace
