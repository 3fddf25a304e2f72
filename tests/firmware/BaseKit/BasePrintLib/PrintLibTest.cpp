// Tests of BasePrintLib. Each case of the directive table runs through all
// three paths (ASCII format to ASCII, UTF-16 format to ASCII, UTF-16 format
// to UTF-16), so the shared engine is checked in every instantiation.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <Library/PrintLib.h>

namespace {

// Going through unsigned char keeps a byte above 0x7F at its own value: '\xE9' becomes 0x00E9,
// where a signed char cast directly would give 0xFFE9.
std::u16string Widen(std::string_view Text) {
  std::u16string Wide;
  for (char Character : Text) {
    Wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(Character)));
  }
  return Wide;
}

// One result for each path. They stay separate so that a failed comparison shows which path went
// wrong.
struct PRINTED {
  std::string Ascii;
  std::string AsciiFromWideFormat;
  std::u16string Wide;
};

// Prints Format with Arguments through the three paths into large buffers,
// checking that each return value is the position of the NUL.
template <typename... Args>
PRINTED PrintAll(const char* Format, Args... Arguments) {
  PRINTED Printed;
  CHAR8 Buffer[256];
  UINTN Count = AsciiSPrint(Buffer, sizeof(Buffer), Format, Arguments...);
  EXPECT_EQ(Count, std::strlen(Buffer)) << Format;
  // Copying Count characters, instead of stopping at the NUL, carries a wrong count into the text
  // that is compared later.
  Printed.Ascii.assign(Buffer, Count);

  std::u16string WideFormat = Widen(Format);
  Count = AsciiSPrintUnicodeFormat(Buffer, sizeof(Buffer), WideFormat.c_str(), Arguments...);
  EXPECT_EQ(Count, std::strlen(Buffer)) << Format;
  Printed.AsciiFromWideFormat.assign(Buffer, Count);

  CHAR16 WideBuffer[256];
  // The size passed is in bytes, 512 here, while the count that comes back is in CHAR16 units.
  Count = UnicodeSPrint(WideBuffer, sizeof(WideBuffer), WideFormat.c_str(), Arguments...);
  EXPECT_EQ(Count, std::u16string_view(WideBuffer).size()) << Format;
  Printed.Wide.assign(WideBuffer, Count);
  return Printed;
}

// PrintAll has already run by the time a row exists, so its count checks fail outside the trace
// set in ExpectCases. That is why they stream the format themselves.
struct PRINT_ROW {
  const char* Format;
  PRINTED Printed;
  std::string Expected;
};

// Expected comes first in the macro but last in PRINT_ROW, whose fields are filled by position.
// __VA_OPT__ adds the comma only when arguments follow, so a row with a format alone still
// compiles. Expected may be an expression, as in the pointer rows.
#define PRINT_CASE(Expected, Format, ...)                         \
  PRINT_ROW {                                                     \
    Format, PrintAll(Format __VA_OPT__(, ) __VA_ARGS__), Expected \
  }

// The UTF-16 result is held against the widened ASCII text, so a row fits here only if all three
// paths print the same characters. Text that differs between them is tested in
// CharactersBeyondAscii.
void ExpectCases(const std::vector<PRINT_ROW>& Cases) {
  for (const auto& Case : Cases) {
    SCOPED_TRACE(testing::Message() << "format \"" << Case.Format << "\"");
    EXPECT_EQ(Case.Printed.Ascii, Case.Expected);
    EXPECT_EQ(Case.Printed.AsciiFromWideFormat, Case.Expected);
    EXPECT_EQ(Case.Printed.Wide, Widen(Case.Expected));
  }
}

// Typed null pointers make the template pass an argument of the pointer type the directive reads.
// A plain 0 would be deduced as int, which can be narrower than a pointer.
const CHAR8* const NullAscii = nullptr;
const CHAR16* const NullWide = nullptr;

// Precision cuts the text first, then width pads what is left: "%4.2a" turns "abcdef" into "ab"
// and puts two blanks before it. A negative "*" width means left alignment in its absolute value,
// so -4 gives "ab" and two blanks. A null string prints a placeholder. The last row mixes narrow,
// integer and wide arguments to show that each directive takes exactly its own.
TEST(PrintLibTest, StringsAndCharacters) {
  ExpectCases({
      PRINT_CASE("plain text", "plain text"),
      PRINT_CASE("100% sure", "100%% sure"),
      PRINT_CASE("abc", "%a", "abc"),
      PRINT_CASE("[   ab]", "[%5a]", "ab"),
      PRINT_CASE("[ab   ]", "[%-5a]", "ab"),
      PRINT_CASE("[ab]", "[%.2a]", "abcdef"),
      PRINT_CASE("[  ab]", "[%4.2a]", "abcdef"),
      PRINT_CASE("[  ab]", "[%*a]", 4, "ab"),
      PRINT_CASE("[ab  ]", "[%*a]", -4, "ab"),
      PRINT_CASE("[abc]", "[%.*a]", 3, "abcdef"),
      PRINT_CASE("<null string>", "%a", NullAscii),
      PRINT_CASE("wide Wide", "%s %S", u"wide", u"Wide"),
      PRINT_CASE("[ wi]", "[%3.2s]", u"wide"),
      PRINT_CASE("<null string>", "%s", NullWide),
      PRINT_CASE("x", "%c", 'x'),
      PRINT_CASE("[  x][x  ]", "[%3c][%-3c]", 'x', 'x'),
      PRINT_CASE("a1b", "%a%d%s", "a", 1, u"b"),
  });
}

// The sign counts towards the width but not the precision: for -42, "%8.5d" makes 00042, then
// -00042, then adds two blanks to reach eight. Zero padding gives way to a precision ("%08.3d" of
// 7 pads 007 with blanks) and to left alignment. "+" has no effect on unsigned values, and ","
// groups decimal digits in threes but leaves hexadecimal alone.
TEST(PrintLibTest, Integers) {
  ExpectCases({
      PRINT_CASE("0", "%d", 0),
      PRINT_CASE("-5", "%d", -5),
      PRINT_CASE("42", "%i", 42),
      PRINT_CASE("2147483647 -2147483648", "%d %d", INT_MAX, INT_MIN),
      PRINT_CASE("4294967295", "%u", UINT_MAX),
      PRINT_CASE("+5 -5  5 -5", "%+d %+d % d % d", 5, -5, 5, -5),
      PRINT_CASE("5", "%+u", 5U),
      PRINT_CASE("abc ABC", "%x %X", 0xABCU, 0xABCU),
      PRINT_CASE("ffffffff", "%x", -1),
      PRINT_CASE("05", "%02x", 5),
      PRINT_CASE("00000abc", "%08x", 0xABC),
      PRINT_CASE("7   |", "%-4d|", 7),
      PRINT_CASE("   7|", "%4d|", 7),
      PRINT_CASE("-007", "%04d", -7),
      PRINT_CASE("+0007", "%+05d", 7),
      PRINT_CASE("7    |", "%-05d|", 7),
      PRINT_CASE("[   42]", "[%*d]", 5, 42),
      PRINT_CASE("00042", "%.5d", 42),
      PRINT_CASE("  -00042|", "%8.5d|", -42),
      PRINT_CASE("     007", "%08.3d", 7),
      PRINT_CASE("0042", "%.*x", 4, 0x42),
      PRINT_CASE("1,234,567", "%,d", 1234567),
      PRINT_CASE("-1,234,567", "%,d", -1234567),
      PRINT_CASE("123 1,000", "%,d %,d", 123, 1000),
      PRINT_CASE("4,294,967,295", "%,u", UINT_MAX),
      PRINT_CASE("   1,000", "%,8d", 1000),
      PRINT_CASE("123456", "%,x", 0x123456),
  });
}

// Arguments are cast to exactly 64 bits because a variadic call does no conversion to what the
// directive reads. INT64_MIN is the edge case for the sign, as its magnitude, 2^63, does not fit
// in INT64. In the mixed row the low half of 2^32 is zero, so a read of only 32 bits would print 0
// instead of 4294967296.
TEST(PrintLibTest, SixtyFourBitIntegers) {
  ExpectCases({
      PRINT_CASE("-1", "%ld", INT64(-1)),
      PRINT_CASE("-9223372036854775808", "%ld", INT64(INT64_MIN)),
      PRINT_CASE("9223372036854775807", "%Ld", INT64(INT64_MAX)),
      PRINT_CASE("18446744073709551615", "%lu", UINT64(UINT64_MAX)),
      PRINT_CASE("4294967296 10000000000", "%lu %lu", UINT64(1) << 32, UINT64(10000000000ULL)),
      PRINT_CASE("123456789abcdef0", "%lx", UINT64(0x123456789ABCDEF0ULL)),
      PRINT_CASE("123456789ABCDEF0", "%LX", UINT64(0x123456789ABCDEF0ULL)),
      PRINT_CASE("0000000000000abc", "%016lx", UINT64(0xABC)),
      PRINT_CASE("-9,223,372,036,854,775,808", "%,ld", INT64(INT64_MIN)),
      PRINT_CASE("18,446,744,073,709,551,615", "%,lu", UINT64(UINT64_MAX)),
      // Mixed sizes keep the arguments in step.
      PRINT_CASE("1 4294967296 3", "%d %ld %d", 1, INT64(1) << 32, 3),
  });
}

TEST(PrintLibTest, PointersAndGuids) {
  // A pointer prints as two digits per byte, and each row supplies the last three itself. With
  // 8-byte pointers that is 13 zeros followed by "ABC".
  const std::string Zeros(2 * sizeof(VOID*) - 3, '0');
  const EFI_GUID Guid = {0x12345678, 0x9ABC, 0xDEF0, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
  // Small values in each field show that leading zeros are kept: 1 prints as eight digits, 2 and 3
  // as four, and the byte 10 as "0a". The text is 36 characters long, so a width of 38 adds two
  // blanks.
  const EFI_GUID Small = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  const EFI_GUID* const NullGuid = nullptr;
  ExpectCases({
      PRINT_CASE(Zeros + "ABC", "%p", reinterpret_cast<VOID*>(std::uintptr_t(0xABC))),
      PRINT_CASE(Zeros + "000", "%p", static_cast<VOID*>(nullptr)),
      PRINT_CASE("12345678-9abc-def0-0123-456789abcdef", "%g", &Guid),
      PRINT_CASE("00000001-0002-0003-0405-060708090a0b", "%g", &Small),
      PRINT_CASE("[  00000001-0002-0003-0405-060708090a0b]", "[%38g]", &Small),
      PRINT_CASE("<null guid>", "%g", NullGuid),
  });
}

// A code without a name falls back to "0x" and eight upper-case digits, with the error flag shown
// as the top bit of those eight whatever the width of UINTN.
TEST(PrintLibTest, StatusNames) {
  struct {
    EFI_STATUS Status;
    const char* Expected;
  } const Cases[] = {
      {EFI_SUCCESS, "Success"},
      {EFI_WARN_UNKNOWN_GLYPH, "Warning Unknown Glyph"},
      {EFI_WARN_DELETE_FAILURE, "Warning Delete Failure"},
      {EFI_WARN_WRITE_FAILURE, "Warning Write Failure"},
      {EFI_WARN_BUFFER_TOO_SMALL, "Warning Buffer Too Small"},
      {EFI_WARN_STALE_DATA, "Warning Stale Data"},
      {EFI_LOAD_ERROR, "Load Error"},
      {EFI_INVALID_PARAMETER, "Invalid Parameter"},
      {EFI_UNSUPPORTED, "Unsupported"},
      {EFI_BAD_BUFFER_SIZE, "Bad Buffer Size"},
      {EFI_BUFFER_TOO_SMALL, "Buffer Too Small"},
      {EFI_NOT_READY, "Not Ready"},
      {EFI_DEVICE_ERROR, "Device Error"},
      {EFI_WRITE_PROTECTED, "Write Protected"},
      {EFI_OUT_OF_RESOURCES, "Out of Resources"},
      {EFI_VOLUME_CORRUPTED, "Volume Corrupt"},
      {EFI_VOLUME_FULL, "Volume Full"},
      {EFI_NO_MEDIA, "No Media"},
      {EFI_MEDIA_CHANGED, "Media changed"},
      {EFI_NOT_FOUND, "Not Found"},
      {EFI_ACCESS_DENIED, "Access Denied"},
      {EFI_NO_RESPONSE, "No Response"},
      {EFI_NO_MAPPING, "No mapping"},
      {EFI_TIMEOUT, "Time out"},
      {EFI_NOT_STARTED, "Not started"},
      {EFI_ALREADY_STARTED, "Already started"},
      {EFI_ABORTED, "Aborted"},
      {EFI_ICMP_ERROR, "ICMP Error"},
      {EFI_TFTP_ERROR, "TFTP Error"},
      {EFI_PROTOCOL_ERROR, "Protocol Error"},
      {EFI_INCOMPATIBLE_VERSION, "Incompatible Version"},
      {EFI_SECURITY_VIOLATION, "Security Violation"},
      {EFI_CRC_ERROR, "CRC Error"},
      {EFI_END_OF_MEDIA, "End of Media"},
      {ENCODE_ERROR(29), "Reserved (29)"},
      {ENCODE_ERROR(30), "Reserved (30)"},
      {EFI_END_OF_FILE, "End of File"},
      {EFI_INVALID_LANGUAGE, "Invalid Language"},
      {EFI_COMPROMISED_DATA, "Compromised Data"},
      // Codes without a name.
      {ENCODE_ERROR(0), "0x80000000"},
      {ENCODE_ERROR(34), "0x80000022"},
      {ENCODE_ERROR(0x2A), "0x8000002A"},
      {ENCODE_WARNING(6), "0x00000006"},
      {ENCODE_WARNING(0xABCDEF), "0x00ABCDEF"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(testing::Message() << "status 0x" << std::hex << Case.Status);
    // Printing inside the loop, not while the table is built, puts the count checks of PrintAll
    // under the trace as well.
    PRINTED Printed = PrintAll("%r", Case.Status);
    EXPECT_EQ(Printed.Ascii, Case.Expected);
    EXPECT_EQ(Printed.AsciiFromWideFormat, Case.Expected);
    EXPECT_EQ(Printed.Wide, Widen(Case.Expected));
  }

  // Width applies to the finished name: "Not Found" has nine characters, so 11 adds two blanks on
  // the side the alignment leaves free.
  ExpectCases({
      PRINT_CASE("[  Not Found][Not Found  ]", "[%11r][%-11r]", EFI_NOT_FOUND, EFI_NOT_FOUND),
  });
  // Bit 32 sets this code apart from error 1, which has the name "Load Error". The fallback text
  // does not show that bit, so it reads like plain error 1. A 32-bit UINTN has no such bit to
  // test.
  if constexpr (sizeof(UINTN) == 8) {
    // A wide status matches a name only by its whole code.
    ExpectCases({PRINT_CASE("0x80000001", "%r", ENCODE_ERROR((UINTN(1) << 32) | 1))});
  }
}

// A "\n" in the format takes in one "\r" directly before or after it, and the pair comes out as
// "\r\n". In "\n\r\n" the first two characters form one line end and the last "\n" another, which
// gives two. In "\r\r\n" the first "\r" has no "\n" beside it and stays.
TEST(PrintLibTest, FormatLineEndsBecomeCrLf) {
  ExpectCases({
      PRINT_CASE("a\r\nb", "a\nb"),
      PRINT_CASE("a\r\nb", "a\r\nb"),
      PRINT_CASE("a\rb", "a\rb"),
      PRINT_CASE("\r\n\r\n", "\n\n"),
      PRINT_CASE("\r\r\n", "\r\r\n"),
      // A "\r" after the "\n" is not doubled either.
      PRINT_CASE("a\r\nb", "a\n\rb"),
      PRINT_CASE("\r\n\r\n", "\n\r\n"),
      PRINT_CASE("x\r\n", "%a\n", "x"),
      // Argument text is copied as it is.
      PRINT_CASE("x\ny\r\n", "%a\n", "x\ny"),
      PRINT_CASE("x\ny", "%s", u"x\ny"),
  });
}

// An unknown directive prints its own letter and drops flags and width, so "%-5q|" gives "q|"
// without padding. A format that ends inside a directive prints nothing for it. After "%5" a "\n"
// is still turned into a full line end.
TEST(PrintLibTest, UnknownDirectivesAndTrailingPercent) {
  ExpectCases({
      PRINT_CASE("q", "%q"),
      PRINT_CASE("q|", "%-5q|"),
      PRINT_CASE("abc", "abc%"),
      PRINT_CASE("abc", "abc%-05l"),
      PRINT_CASE("\r\n", "%5\n"),
      PRINT_CASE("%", "%5%"),
  });
}

TEST(PrintLibTest, CharactersBeyondAscii) {
  CHAR8 Ascii[32];
  EXPECT_EQ(AsciiSPrint(Ascii, sizeof(Ascii), "%s|%c", u"caf\u00e9", 0x4E2D), 6U);
  EXPECT_STREQ(Ascii, "caf?|?");
  // Narrow argument text is copied unchanged, even above 0x7F.
  EXPECT_EQ(AsciiSPrint(Ascii, sizeof(Ascii), "%a\xE9", "\xE9"), 2U);
  EXPECT_STREQ(Ascii, "\xE9\xE9");
  // The first unit, 0xE9, would fit in a byte, yet it also becomes "?". The limit for UTF-16 input
  // is 0x7F, not 0xFF.
  EXPECT_EQ(AsciiSPrintUnicodeFormat(Ascii, sizeof(Ascii), u"\u00e9\u4e2d%a", "x"), 3U);
  EXPECT_STREQ(Ascii, "??x");

  CHAR16 Wide[32];
  EXPECT_EQ(UnicodeSPrint(Wide, sizeof(Wide), u"\u00e9%s%c", u"\u4e2d", 0x4E2E), 3U);
  EXPECT_EQ(std::u16string_view(Wide), u"\u00e9\u4e2d\u4e2e");
  // An ASCII byte widens to the unit of the same value, not sign-extended.
  EXPECT_EQ(UnicodeSPrint(Wide, sizeof(Wide), u"%a", "\xE9"), 1U);
  EXPECT_EQ(std::u16string_view(Wide), u"\u00e9");
}

// Prints into a buffer of exactly BufferSize bytes (so AddressSanitizer
// catches any write past it); the bytes are set to '#' first.
template <typename... Args>
std::vector<CHAR8> PrintInto(UINTN BufferSize, UINTN& Count, const char* Format, Args... Arguments) {
  std::vector<CHAR8> Buffer(BufferSize, '#');
  Count = AsciiSPrint(Buffer.data(), BufferSize, Format, Arguments...);
  return Buffer;
}

TEST(PrintLibTest, AsciiOutputIsCutAtTheBufferSize) {
  struct {
    UINTN BufferSize;
    const char* Format;
    const char* Argument;
    // The explicit lengths are needed because a std::string built from the literal alone would end
    // at the first NUL. In the 12-byte row four bytes are written and the eight "#" remain, so the
    // tail is not cleared.
    std::string Expected;  // the whole buffer afterwards
  } const Cases[] = {
      {5, "abcdefgh", nullptr, std::string("abcd\0", 5)},
      {9, "abcdefgh", nullptr, std::string("abcdefgh\0", 9)},
      {12, "abc", nullptr, std::string("abc\0########", 12)},
      {1, "abc", nullptr, std::string("\0", 1)},
      {4, "ab\ncd", nullptr, std::string("ab\r\0", 4)},  // cut inside the line end
      {4, "%a", "hello", std::string("hel\0", 4)},
      {6, "%8a", "x", std::string("     \0", 6)},  // cut inside the padding
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(testing::Message() << "size " << Case.BufferSize << ", format \"" << Case.Format << "\"");
    UINTN Count = 0;
    // Rows without a directive pass a null argument that the format does not read.
    std::vector<CHAR8> Buffer = PrintInto(Case.BufferSize, Count, Case.Format, Case.Argument);
    EXPECT_EQ(std::string(Buffer.begin(), Buffer.end()), Case.Expected);
    // strlen needs a NUL in the buffer, which holds because the sizes in the table start at 1.
    // Size 0 has its own checks below.
    EXPECT_EQ(Count, std::strlen(Buffer.data())) << "the count is the characters written";
  }

  // Size 0 writes nothing at all.
  CHAR8 Untouched = '#';
  // Size 1 returns 0 too, but stores a NUL. Only the untouched byte tells the two apart.
  EXPECT_EQ(AsciiSPrint(&Untouched, 0, "abc"), 0U);
  EXPECT_EQ(Untouched, '#');
  EXPECT_EQ(AsciiSPrintUnicodeFormat(&Untouched, 0, u"abc"), 0U);
  EXPECT_EQ(Untouched, '#');
}

// Width and precision here are far beyond the buffer, and the first does not even fit in 32 bits.
// Output stops after seven characters and the NUL. With INT_MIN, whose negation does not fit in an
// int, the result is still left-aligned: the 5, then six blanks, and the "|" is cut.
TEST(PrintLibTest, HugeWidthsStopAtTheBuffer) {
  UINTN Count = 0;
  std::vector<CHAR8> Buffer = PrintInto(8, Count, "%999999999999d", 5);
  EXPECT_EQ(Count, 7U);
  EXPECT_EQ(std::string(Buffer.data()), "       ");
  Buffer = PrintInto(8, Count, "%-*d|", INT_MIN, 5);
  EXPECT_EQ(Count, 7U);
  EXPECT_EQ(std::string(Buffer.data()), "5      ");
  Buffer = PrintInto(8, Count, "%.*d", INT_MAX, 5);
  EXPECT_EQ(Count, 7U);
  EXPECT_EQ(std::string(Buffer.data()), "0000000");
}

TEST(PrintLibTest, UnicodeBufferSizeIsInBytes) {
  struct {
    UINTN BufferSize;
    std::u16string Expected;  // the whole buffer afterwards, 5 units
  } const Cases[] = {
      {10, std::u16string(u"abcd\0", 5)}, {9, std::u16string(u"abc\0#", 5)},  // the odd byte is not used
      {4, std::u16string(u"a\0###", 5)},  {2, std::u16string(u"\0####", 5)},
      {1, std::u16string(u"#####", 5)},  // no room for the NUL: untouched
      {0, std::u16string(u"#####", 5)},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(testing::Message() << "size " << Case.BufferSize);
    // Five units are ten bytes, the largest size in the table.
    std::vector<CHAR16> Buffer(5, u'#');
    UINTN Count = UnicodeSPrint(Buffer.data(), Case.BufferSize, u"abcdefgh");
    EXPECT_EQ(std::u16string(Buffer.begin(), Buffer.end()), Case.Expected);
    // Nine bytes hold four whole units, so 9 / 2 - 1 leaves three characters beside the NUL. Sizes
    // below 2 are split off because 0 - 1 would wrap in unsigned arithmetic.
    EXPECT_EQ(Count, Case.BufferSize < 2 ? 0U : Case.BufferSize / 2 - 1);
  }
}

// The V forms take a VA_LIST built by a caller of its own.
UINTN CallAsciiVSPrint(CHAR8* Buffer, UINTN BufferSize, const CHAR8* Format, ...) {
  VA_LIST Marker;
  VA_START(Marker, Format);
  // The count is kept in a variable so that VA_END can run before the return. It must be in the
  // same function as its VA_START.
  UINTN Count = AsciiVSPrint(Buffer, BufferSize, Format, Marker);
  VA_END(Marker);
  return Count;
}

UINTN CallUnicodeVSPrint(CHAR16* Buffer, UINTN BufferSize, const CHAR16* Format, ...) {
  VA_LIST Marker;
  VA_START(Marker, Format);
  UINTN Count = UnicodeVSPrint(Buffer, BufferSize, Format, Marker);
  VA_END(Marker);
  return Count;
}

TEST(PrintLibTest, VaListForms) {
  CHAR8 Ascii[32];
  EXPECT_EQ(CallAsciiVSPrint(Ascii, sizeof(Ascii), "%a=%lx %r", "k", UINT64(0x1234567890ULL), EFI_TIMEOUT), 21U);
  EXPECT_STREQ(Ascii, "k=1234567890 Time out");
  CHAR16 Wide[32];
  EXPECT_EQ(CallUnicodeVSPrint(Wide, sizeof(Wide), u"%s:%04d\n", u"n", -3), 8U);
  EXPECT_EQ(std::u16string_view(Wide), u"n:-003\r\n");
}

}  // namespace
