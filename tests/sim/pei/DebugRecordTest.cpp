// Debug-message and assertion records built byte by byte, decoded as the
// listener decodes them.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "sim/common/PeiAbi.h"
#include "sim/pei/DebugRecordDecoder.h"
#include "sim/pei/FormatDecoder.h"
#include "sim/pei/GuestMemory.h"
#include "tests/sim/pei/FakeGuestMemory.h"

namespace tvx::sim {
namespace {

// The packed argument stream, little-endian, without alignment.
struct Args {
  // The default suits records read from host memory; tests of guest images pass 4 or 8.
  explicit Args(unsigned size = sizeof(void*)) : pointerSize(size) {}
  Args& u32(uint32_t value) { return put(value, 4); }
  Args& u64(uint64_t value) { return put(value, 8); }
  // Only the low pointerSize bytes are kept, so the same call packs 4 bytes for an IA32 image and
  // 8 for a 64-bit one.
  Args& word(uint64_t value) { return put(value, pointerSize); }  // a pointer-sized value
  // Packs the address, not the data, so the object pointed to must still exist when the record is
  // decoded.
  Args& ptr(const void* value) { return put(reinterpret_cast<uintptr_t>(value), pointerSize); }
  // Appends the low byte first and pads nothing: 0xABC in 4 bytes becomes BC 0A 00 00. Returning
  // the object lets calls be chained in the order the format consumes them.
  Args& put(uint64_t value, unsigned size) {
    for (unsigned i = 0; i < size; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    return *this;
  }
  unsigned pointerSize;
  std::vector<uint8_t> bytes;
};

// Lays out the fixed part up to the format string, then appends the string and, unless told
// otherwise, its NUL. Argument bytes that are not supplied stay 0xCC, so a decoder that reads too
// many shows it in its output.
std::vector<uint8_t> debugRecord(uint32_t level, const Args& args, std::string_view format, bool terminate = true) {
  std::vector<uint8_t> data(kDebugRecordFormatOffset, 0xCC);  // padding and unused bytes are not zero
  for (int i = 0; i < 4; ++i) data[kDebugRecordLevelOffset + i] = static_cast<uint8_t>(level >> (8 * i));
  // EXPECT is used since an ASSERT can't be placed in a function that returns a value.
  EXPECT_LE(args.bytes.size(), kDebugRecordArgumentBytes);
  std::copy(args.bytes.begin(), args.bytes.end(), data.begin() + kDebugRecordArgumentOffset);
  data.insert(data.end(), format.begin(), format.end());
  if (terminate) data.push_back(0);
  return data;
}

// The added NUL ends the string inside the bytes mapped for it.
std::vector<uint8_t> bytesOf(std::string_view text) {
  std::vector<uint8_t> bytes(text.begin(), text.end());
  bytes.push_back(0);
  return bytes;
}

// Host-build records: arguments are host pointers, read from host memory.
struct HostCase {
  const char* format;
  Args args;
  const char* expected;
};

// The last character is a surrogate pair in UTF-16 and must come out as one four-byte UTF-8
// sequence, not as two characters.
const char16_t kWide[] = u"Wide \u00E4 \U0001F600";
constexpr EFI_GUID kGuid = {0x9A4E9246, 0xD553, 0x11D5, {0x87, 0xE2, 0x00, 0x06, 0x29, 0x45, 0xC3, 0xB9}};
// EFI_TIME of 2024-03-14 09:26:53.
const std::array<uint8_t, 16> kTime = {0xE8, 0x07, 3, 14, 9, 26, 53, 0, 0, 0, 0, 0, 0, 0, 0, 0};

TEST(DebugRecordDecoder, HostRecordsFormatLikeThePrintLibrary) {
  // Each entry must pack exactly what its format consumes: 4 bytes for a plain integer or a "*", 8
  // with "L", and a pointer-sized value for strings, statuses, characters and "%p". So "%*d|"
  // takes width 5, then 42, and pads with three spaces. The 16 digits expected of "%p" and the
  // statuses with bit 63 set assume a host with 8-byte pointers.
  const HostCase cases[] = {
      {"%a\n", Args().ptr("Hello"), "Hello\n"},
      {"%x", Args().u32(0xABC), "abc"},
      {"%Lx|%x", Args().u64(0x123456789AB).u32(0xFF), "123456789ab|ff"},
      {"%lX %ld", Args().u64(0xDEADBEEFCAFE).u64(static_cast<uint64_t>(-7)), "DEADBEEFCAFE -7"},
      {"%X|%d", Args().u32(0xBEEF).u32(static_cast<uint32_t>(-5)), "BEEF|-5"},
      {"%r", Args().word(0x800000000000000EULL), "Not Found"},
      {"%r %r", Args().word(0).word(0x800000000000002AULL), "Success 0x8000002A"},
      {"100%% %d", Args().u32(7), "100% 7"},
      {"%08x", Args().u32(0xABC), "00000abc"},
      {"%a: Found I/O    BAR[%d], size = %x, Flags = %x\n", Args().ptr("TvxInitPeim").u32(2).u32(0x100).u32(1),
       "TvxInitPeim: Found I/O    BAR[2], size = 100, Flags = 1\n"},
      {"%*d|", Args().u32(5).u32(42), "   42|"},
      {"%-*a|", Args().u32(6).ptr("ab"), "ab    |"},
      {"%.*a|", Args().u32(2).ptr("abcdef"), "ab|"},
      {"%5d|%-5d|%05d|%+d|% d|%.3d", Args().u32(42).u32(42).u32(42).u32(42).u32(42).u32(7),
       "   42|42   |00042|+42| 42|007"},
      {"%p", Args().word(0x1234), "0000000000001234"},
      {"%c%c", Args().word('O').word('K'), "OK"},
      {"%s", Args().ptr(kWide), "Wide \xC3\xA4 \xF0\x9F\x98\x80"},  // UTF-8
      {"%g", Args().ptr(&kGuid), "9a4e9246-d553-11d5-87e2-00062945c3b9"},
      {"%t", Args().ptr(kTime.data()), "03/14/2024  09:26"},
      {"%a|%s", Args().word(0).word(0), "<null string>|<null string>"},
      {"%.3a", Args().ptr("Hello"), "Hel"},
      // A negative "*" precision means none; digits after it start one.
      {"%.*d|%.*5d", Args().u32(static_cast<uint32_t>(-1)).u32(42).u32(static_cast<uint32_t>(-1)).u32(42), "42|00042"},
      // Types the debug library packs nothing for show as written, and the
      // arguments that follow stay in step.
      {"%u %i %n %x", Args().u32(9), "%u %i %n 9"},
      {"end%", Args(), "end"},
  };
  const HostGuestMemory memory;
  for (const HostCase& c : cases) {
    // The size passed here must match the one Args packed with, or every argument after the first
    // pointer-sized one would be read from the wrong place.
    const DebugMessage message = decodeDebugRecord(debugRecord(0x40, c.args, c.format), memory, sizeof(void*));
    EXPECT_EQ(message.text, c.expected) << c.format;
    EXPECT_EQ(message.format, c.format);
    EXPECT_EQ(message.errorLevel, 0x40u);
    // An empty note means the decoder had nothing to report, so even the odd formats above count
    // as fully decoded.
    EXPECT_EQ(message.note, "") << c.format;
  }
}

TEST(DebugRecordDecoder, PointerSizeDecidesHowArgumentsPack) {
  FakeGuestMemory memory;
  memory.map(0x1000, bytesOf("name"));
  const char* format = "%a %x %p %r %c";

  // IA32 image: pointers, statuses and characters are 4 bytes.
  const Args ia32 = Args(4).word(0x1000).u32(0x1F).word(0xFFF0).word(0x80000002).word('!');
  // Five arguments of 4 bytes each.
  ASSERT_EQ(ia32.bytes.size(), 20u);
  // With 4-byte pointers the error flag is bit 31, so 0x80000002 is error 2, and "%p" prints 8
  // digits.
  EXPECT_EQ(decodeDebugRecord(debugRecord(1, ia32, format), memory, 4).text, "name 1f 0000FFF0 Invalid Parameter !");

  // 64-bit image: the same values, 8 bytes where the image's pointer is.
  const Args x64 = Args(8).word(0x1000).u32(0x1F).word(0xFFF0).word(0x8000000000000002ULL).word('!');
  // Four pointer-sized values and one 4-byte integer: 4 * 8 + 4. The integer is not padded, so the
  // value after it starts at byte 12.
  ASSERT_EQ(x64.bytes.size(), 36u);
  EXPECT_EQ(decodeDebugRecord(debugRecord(1, x64, format), memory, 8).text,
            "name 1f 000000000000FFF0 Invalid Parameter !");

  // The 32-bit error bit means nothing to a 64-bit image.
  EXPECT_EQ(decodeDebugRecord(debugRecord(1, Args(8).word(0x80000002), "%r"), memory, 8).text,
            "Warning Delete Failure");
}

TEST(DebugRecordDecoder, UnreadableGuestAddressesAreShownNotFollowed) {
  FakeGuestMemory memory;
  const std::string text =
      decodeDebugRecord(debugRecord(1, Args(4).word(0x2000).word(0x3000).word(0), "%a %g %t"), memory, 4).text;
  // A failed read still consumes its argument: "%g" finds 0x3000 and "%t" finds the 0 after it.
  // Address 0 is reported as null, apart from addresses that merely can't be read.
  EXPECT_EQ(text, "<unreadable string at 0x2000> <unreadable guid at 0x3000> <null time>");
}

TEST(DebugRecordDecoder, ArgumentsPastTheAreaMakeTheRecordUndecodable) {
  const HostGuestMemory memory;
  Args twelve;
  // Twelve 8-byte values fill the 96 bytes exactly, and 0 to 11 print as the hex digits 0 to b.
  for (int i = 0; i < 12; ++i) twelve.u64(i);
  std::string format;
  for (int i = 0; i < 12; ++i) format += "%Lx";
  EXPECT_EQ(decodeDebugRecord(debugRecord(1, twelve, format), memory, 8).text, "0123456789ab");  // exactly 96 bytes

  // The extra "%d" would start at byte 96, the first one outside the area.
  const DebugMessage overrun = decodeDebugRecord(debugRecord(1, twelve, format + " %d"), memory, 8);
  // Finding the prefix at position 0 is a starts-with check: the text is replaced as a whole,
  // without the twelve values that did decode.
  EXPECT_EQ(overrun.text.rfind("<undecodable debug record: ", 0), 0u) << overrun.text;
  EXPECT_NE(overrun.note.find("runs past the 96-byte argument area"), std::string::npos) << overrun.note;

  // A "*" width can overrun too: 24 "%d" fill the area.
  Args full;
  // 24 values of 4 bytes again make 96, leaving none for the width.
  for (int i = 0; i < 24; ++i) full.u32(0);
  std::string starFormat;
  for (int i = 0; i < 24; ++i) starFormat += "%d";
  const DebugMessage star = decodeDebugRecord(debugRecord(1, full, starFormat + "%*d"), memory, 8);
  // The width is fetched before the number, so the note names "%*" rather than the "d" conversion.
  EXPECT_NE(star.note.find("\"%*\" at byte 96"), std::string::npos) << star.note;
}

TEST(DebugRecordDecoder, ShortRecordsAndUnterminatedFormats) {
  const HostGuestMemory memory;
  // Too short to reach the format string, so the text gives both sizes instead of a message.
  const DebugMessage truncated = decodeDebugRecord(std::vector<uint8_t>(60, 0), memory, sizeof(void*));
  EXPECT_EQ(truncated.text, "<undecodable debug record: 60 bytes, a debug record has at least 104>");

  const DebugMessage unterminated =
      decodeDebugRecord(debugRecord(2, Args().u32(5), "count %d", /*terminate=*/false), memory, sizeof(void*));
  // The end of the record also ends the format; the message is still decoded and only the note
  // tells of the missing NUL.
  EXPECT_EQ(unterminated.text, "count 5");
  EXPECT_EQ(unterminated.note, "format string not NUL-terminated");

  // A format string that stops at its NUL, with bytes after it.
  std::vector<uint8_t> trailing = debugRecord(2, Args(), "one");
  trailing.insert(trailing.end(), {'t', 'w', 'o'});
  EXPECT_EQ(decodeDebugRecord(trailing, memory, sizeof(void*)).text, "one");
}

// Adds no NUL of its own: the tail holds the file name and description with whatever terminators
// the case needs.
std::vector<uint8_t> assertionRecord(uint32_t line, std::string_view tail) {
  std::vector<uint8_t> data(kAssertionRecordFileOffset, 0xCC);
  for (int i = 0; i < 4; ++i) data[kAssertionRecordLineOffset + i] = static_cast<uint8_t>(line >> (8 * i));
  data.insert(data.end(), tail.begin(), tail.end());
  return data;
}

TEST(AssertionRecordDecoder, ReadsFileLineAndDescription) {
  using namespace std::string_view_literals;
  const Assertion assertion =
      decodeAssertionRecord(assertionRecord(1234, "Init/TvxInitPeim/TvxInitPeim.cpp\0Ptr != ((void *) 0)\0"sv));
  EXPECT_EQ(assertion.file, "Init/TvxInitPeim/TvxInitPeim.cpp");
  EXPECT_EQ(assertion.line, 1234u);
  EXPECT_EQ(assertion.description, "Ptr != ((void *) 0)");
  EXPECT_EQ(assertion.note, "");

  const Assertion cut = decodeAssertionRecord(assertionRecord(7, "File.cpp\0!EFI_ERR"sv));
  EXPECT_EQ(cut.file, "File.cpp");
  EXPECT_EQ(cut.description, "!EFI_ERR");
  EXPECT_EQ(cut.note, "description not NUL-terminated");

  // Without a NUL there is no telling where the file name ends, so it takes the rest of the record
  // and the description stays empty.
  const Assertion noFileEnd = decodeAssertionRecord(assertionRecord(7, "File.c"sv));
  EXPECT_EQ(noFileEnd.file, "File.c");
  EXPECT_EQ(noFileEnd.description, "");
  EXPECT_EQ(noFileEnd.note, "file name not NUL-terminated");

  const Assertion shortRecord = decodeAssertionRecord(std::vector<uint8_t>(31, 0));
  // One byte under the minimum; the error is reported in the description field.
  EXPECT_EQ(shortRecord.description, "<undecodable assertion record: 31 bytes, an assertion record has at least 32>");
}

TEST(HostGuestMemory, ReadsAreCappedAndNullIsUnreadable) {
  const HostGuestMemory memory;
  const std::string longText(3000, 'x');
  // Neither the string's length of 3000 nor the requested 5000 decides the size here, but the cap.
  EXPECT_EQ(memory.readAscii(reinterpret_cast<uintptr_t>(longText.c_str()), 5000)->size(), kGuestStringCap);
  // The caller's limit stops the read before the NUL does.
  EXPECT_EQ(memory.readAscii(reinterpret_cast<uintptr_t>("abc"), 2), "ab");
  // Null gives no value rather than an empty string, so callers can tell the two apart.
  EXPECT_EQ(memory.readAscii(0, 10), std::nullopt);
  EXPECT_EQ(memory.readUtf16(0, 10), std::nullopt);
  EXPECT_EQ(memory.readBytes(0, 16), std::nullopt);
  // Here the NUL comes first, and the limit of 10 is not reached.
  EXPECT_EQ(memory.readUtf16(reinterpret_cast<uintptr_t>(u"hi"), 10), u"hi");
}

}  // namespace
}  // namespace tvx::sim
