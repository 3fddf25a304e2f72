// DebugPrint: which levels pass for each NVRAM debug-level byte, how the
// arguments are packed into the status-code record, and the size limits.
#include "tests/firmware/support/ModuleTest.h"

#include <cstring>

#include <Library/DebugLib.h>

namespace tvx::test {
namespace {

// Sends messages through DebugPrint and examines the raw records that reach the status-code
// listener. A record consists of 8 leading bytes with the level at offset 4, a 96-byte argument
// area, and the format string with its terminator. printed() returns the record of one message, or
// an empty vector when it was filtered or dropped, and argumentAt() picks values out of the
// argument area. The filter settings live in NVRAM and are written to the scenario before the
// first message.
class DebugPrintTest : public ModuleTest {
 protected:
  // The debug records reported so far (the bytes after the data header).
  std::vector<std::vector<uint8_t>> debugRecords() {
    std::vector<std::vector<uint8_t>> records;
    for (const sim::StatusCodeReport& report : session().listener().statusCodes()) {
      // The low byte of the type is compared alone because the upper bits carry the severity.
      // Assertions and other codes are left out.
      if ((report.type & 0xFF) == EFI_DEBUG_CODE && report.data) records.push_back(report.data->bytes);
    }
    return records;
  }

  // Prints one message and returns its record (empty when none was sent).
  template <typename... Arguments>
  std::vector<uint8_t> printed(UINTN Level, const CHAR8* Format, Arguments... arguments) {
    // A filtered message adds no record. Without the count from before, the record of an earlier
    // message would be returned as if it were the new one.
    const std::size_t before = debugRecords().size();
    call([&] { DebugPrint(Level, Format, arguments...); });
    std::vector<std::vector<uint8_t>> records = debugRecords();
    return records.size() > before ? records.back() : std::vector<uint8_t>{};
  }

  // `offset` counts from the start of the argument area, after the 8 leading bytes. Up to 8 bytes
  // are copied into the low end of a zeroed number, so narrower arguments come out zero-extended
  // on a little-endian host.
  static uint64_t argumentAt(const std::vector<uint8_t>& record, std::size_t offset, std::size_t size) {
    uint64_t value = 0;
    std::memcpy(&value, record.data() + 8 + offset, size);
    return value;
  }
};

struct LevelCase {
  const char* name;
  uint8_t levelByte;
  uint32_t customMask;  // NVRAM 0x427, used by level byte 9
  bool info, error, verbose, net;
};

class DebugLevelTest : public DebugPrintTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(DebugLevelTest, TheNvramByteChoosesTheLevelsThatPass) {
  const LevelCase& c = GetParam();
  scenario.server.nvram[0x275] = c.levelByte;
  // The mask goes into NVRAM as its four bytes in memory order.
  uint8_t mask[sizeof c.customMask];
  std::memcpy(mask, &c.customMask, sizeof mask);
  scenario.server.nvram.write(0x427, mask);

  EXPECT_EQ(!printed(DEBUG_INFO, "info\n").empty(), c.info);
  EXPECT_EQ(!printed(DEBUG_ERROR, "error\n").empty(), c.error);
  EXPECT_EQ(!printed(DEBUG_VERBOSE, "verbose\n").empty(), c.verbose);
  EXPECT_EQ(!printed(DEBUG_NET, "net\n").empty(), c.net);
}

// Custom mask 0x80400000 is DEBUG_ERROR, 0x80000000, plus DEBUG_VERBOSE, 0x00400000, so
// information and network messages stay out. The two unknown level bytes come with a mask of all
// ones, which shows that the mask counts only for level byte 9.
INSTANTIATE_TEST_SUITE_P(LevelByte, DebugLevelTest,
                         ::testing::Values(LevelCase{"NothingPasses", 0, 0, false, false, false, false},
                                           LevelCase{"ErrorsOnly", 1, 0, false, true, false, false},
                                           // error, information, load, warning
                                           LevelCase{"Standard", 2, 0, true, true, false, false},
                                           LevelCase{"StandardAndNetwork", 3, 0, true, true, false, true},
                                           LevelCase{"CustomMaskInformation", 9, 0x00000040, true, false, false, false},
                                           LevelCase{"CustomMaskErrorVerbose", 9, 0x80400000, false, true, true, false},
                                           LevelCase{"Everything", 10, 0, true, true, true, true},
                                           // Bytes without a meaning: nothing passes.
                                           LevelCase{"UnknownFour", 4, 0xFFFFFFFF, false, false, false, false},
                                           LevelCase{"UnknownAllOnes", 0xFF, 0xFFFFFFFF, false, false, false, false}),
                         [](const auto& test) { return std::string(test.param.name); });

// Arguments are packed without alignment. With an 8-byte UINTN they start at 0, 8, 12, 20 and 24,
// so the 64-bit number sits at an offset that is not a multiple of eight.
TEST_F(DebugPrintTest, ArgumentsArePackedInTheirOwnWidths) {
  const CHAR8* Name = "Tarvex";
  std::vector<uint8_t> record =
      printed(DEBUG_ERROR, "%a %x %Lx %%%d %r\n", Name, 0x12345678u, 0x1122334455667788ull, -5, EFI_NOT_FOUND);
  ASSERT_FALSE(record.empty());
  uint32_t level = 0;
  std::memcpy(&level, record.data() + 4, 4);
  EXPECT_EQ(level, DEBUG_ERROR);
  // A pointer as UINTN, 4 bytes, 8 bytes for "L", nothing for "%%", 4 bytes,
  // the status as UINTN.
  constexpr std::size_t P = sizeof(UINTN);
  EXPECT_EQ(argumentAt(record, 0, P), reinterpret_cast<uintptr_t>(Name));
  EXPECT_EQ(argumentAt(record, P, 4), 0x12345678u);
  EXPECT_EQ(argumentAt(record, P + 4, 8), 0x1122334455667788ull);
  EXPECT_EQ(argumentAt(record, P + 12, 4), uint32_t(-5));
  EXPECT_EQ(argumentAt(record, P + 16, P), uint64_t(EFI_NOT_FOUND));
  // The format follows the 96-byte argument area; the record ends with it.
  const std::string format = "%a %x %Lx %%%d %r\n";
  // 104 is the 8 leading bytes plus the 96-byte area, which keeps its full size although only part
  // of it is used.
  EXPECT_EQ(record.size(), 104 + format.size() + 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data() + 104)), format);
  // "%%" prints one percent sign and takes no argument, so the -5 follows it directly.
  EXPECT_TRUE(logHas(this->record(), "Tarvex 12345678 1122334455667788 %-5 Not Found"));
}

// The width is packed as a 4-byte argument of its own ahead of the number. Skipping it would shift
// the arguments behind it; here 6 pads 42 with four spaces.
TEST_F(DebugPrintTest, AStarWidthTakesItsOwnArgument) {
  std::vector<uint8_t> record = printed(DEBUG_ERROR, "[%*d]\n", 6, 42);
  ASSERT_FALSE(record.empty());
  EXPECT_EQ(argumentAt(record, 0, 4), 6u);
  EXPECT_EQ(argumentAt(record, 4, 4), 42u);
  EXPECT_TRUE(logHas(this->record(), "[    42]"));
}

// 103 characters and the terminator fill 104 bytes, which with the 104 before them make 208. One
// more character and the message is dropped without an assertion.
TEST_F(DebugPrintTest, FormatsUpTo103CharactersAreReported) {
  const std::string fits(103, 'f');
  const std::string tooLong(104, 'g');
  std::vector<uint8_t> reported = printed(DEBUG_ERROR, fits.c_str());
  EXPECT_EQ(reported.size(), 208u);
  EXPECT_TRUE(printed(DEBUG_ERROR, tooLong.c_str()).empty());
  EXPECT_TRUE(this->record().asserts.empty());
}

TEST_F(DebugPrintTest, ArgumentsBeyondTheAreaAreAssertedAndTheMessageDropped) {
  // Twenty-five 4-byte numbers need 100 of the 96 bytes.
  std::string format;
  // Twenty-four numbers would fill the 96 bytes exactly; the twenty-fifth would run into the
  // format string stored right behind them.
  for (int i = 0; i < 25; ++i) format += "%d";
  std::vector<uint8_t> record = printed(DEBUG_ERROR, format.c_str(), 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
                                        16, 17, 18, 19, 20, 21, 22, 23, 24, 25);
  EXPECT_TRUE(record.empty());
  EXPECT_TRUE(assertedWith(this->record(), "(CHAR8 *)BaseListMarker <= FormatString"));
}

}  // namespace
}  // namespace tvx::test
