// `tvx nvram ev` as a user runs it on the nvram.bin of a booted machine:
// the listing, a value set with the tool as the next boot and the record
// format see it, error statuses, and bad input that leaves the image as it
// was.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/cli/support/RunTvx.h"

namespace tvx::testing {
namespace {

namespace fs = std::filesystem;

// Reads through istreambuf_iterator, which skips no whitespace, so bytes such as 0x20 and 0x0A
// stay in place and an index into the vector is an offset in the file. A file that cannot be
// opened gives an empty vector and no error.
std::vector<uint8_t> bytesOf(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// GoogleTest builds a new fixture object per test, so tests share no directory and their order
// does not matter. The image does not exist until bootMachine() has run.
class NvramEvCommandTest : public ::testing::Test {
 protected:
  // Runs tvx with arguments.
  TvxRun tvx(const std::vector<std::string>& arguments) { return runTvx(arguments); }

  // Boots the default server into directory/machine.
  void bootMachine() { ASSERT_EQ(tvx({"boot", "--machine", machine.string()}).status, 0); }

  // Has to stay declared before machine and image: members are initialized in declaration order,
  // and both paths are derived from it.
  TestDirectory directory;
  fs::path machine = directory / "machine";
  fs::path image = machine / "nvram.bin";
};

TEST_F(NvramEvCommandTest, ListsTheStoreOfABootedDefaultServer) {
  bootMachine();
  TvxRun run = tvx({"nvram", "ev", "list", image.string()});

  EXPECT_EQ(run.status, 0) << run.err;
  // The columns are name, size, value in hex and value as text, with a dot for a byte that is not
  // printable. In XJSBKT the bytes 0x41 at index 2 and 0x32 at index 10 show as "A" and "2".
  EXPECT_EQ(run.out,
            "XJHATA        6  000000010000  ......\n"
            "XJTUDF        1  00  .\n"
            "XJZTUS        1  00  .\n"
            "XJSBKT       16  00004100000000000000320000000000  ..A.......2.....\n"
            "XJHDTR        1  00  .\n"
            "XJHDBG        1  02  .\n"
            "checksum: ok\n");
  EXPECT_TRUE(run.err.empty()) << run.err;

  TvxRun json = tvx({"nvram", "ev", "list", "--json", image.string()});
  ASSERT_EQ(json.status, 0) << json.err;
  const nlohmann::json store = nlohmann::json::parse(json.out);
  // Comparing parsed values ignores spacing and the order of keys within an object, but the order
  // of the evs array counts, and an extra key would fail the test.
  EXPECT_EQ(store, nlohmann::json::parse(R"({"checksum_ok": true, "evs": [
      {"name": "XJHATA", "size": 6, "hex": "000000010000"}, {"name": "XJTUDF", "size": 1, "hex": "00"},
      {"name": "XJZTUS", "size": 1, "hex": "00"}, {"name": "XJSBKT", "size": 16, "hex": "00004100000000000000320000000000"},
      {"name": "XJHDTR", "size": 1, "hex": "00"}, {"name": "XJHDBG", "size": 1, "hex": "02"}]})"));
}

TEST_F(NvramEvCommandTest, AValueSetWithTheToolIsARecordTheNextBootReads) {
  bootMachine();

  // The name is given in lower case on purpose: the record and the boot report below hold it as
  // TESTEV.
  TvxRun set = tvx({"nvram", "ev", "set", image.string(), "testev", "1122"});
  ASSERT_EQ(set.status, 0) << set.err;
  EXPECT_EQ(set.out, "ZtEvWrite: Success\n");

  // Below the six EVs of the default store (80 bytes from 0xFFFF): length,
  // name, size low byte first, then the value, going down.
  const std::vector<uint8_t> nvram = bytesOf(image);
  // Stops the test here if the size is wrong, since the loop below indexes without a check.
  ASSERT_EQ(nvram.size(), 0xC0000u);
  std::vector<uint8_t> record;
  // The six records take 9 bytes each (length, 6 of name, 2 of size) plus values of 6, 1, 1, 16, 1
  // and 1 bytes: 54 + 26 = 80, so the next free byte is 0xFFFF - 80 = 0xFFAF. The loop reads 12
  // bytes, 0xFFAF down to 0xFFA4. The new record fills 1 + 6 + 2 + 2 = 11 of them, and the
  // twelfth, where another length byte would go, is 0.
  for (std::size_t offset = 0xFFAF; offset > 0xFFAF - 12; --offset) record.push_back(nvram[offset]);
  EXPECT_EQ(record, (std::vector<uint8_t>{6, 'T', 'E', 'S', 'T', 'E', 'V', 2, 0, 0x11, 0x22, 0}));

  TvxRun boot = tvx({"boot", "--json", "-", "--machine", machine.string()});
  ASSERT_EQ(boot.status, 0) << boot.err;
  const nlohmann::json ev = nlohmann::json::parse(boot.out).at("boots").at(0).at("ev");
  EXPECT_EQ(ev.at("checksum_ok"), true);
  // The new record lies below the default ones, so it comes last in the report, and the six
  // default EVs are still there beside it.
  EXPECT_EQ(ev.at("evs").back(), nlohmann::json::parse(R"({"name": "TESTEV", "size": 2, "hex": "1122"})"));
  EXPECT_EQ(ev.at("evs").size(), 7u);
}

// The commands are separate processes, so a value gets from one to the next only through the image
// file.
TEST_F(NvramEvCommandTest, GetTextAndDeleteRunTheModulesOperationsAndPrintTheirStatus) {
  bootMachine();

  EXPECT_EQ(tvx({"nvram", "ev", "set", image.string(), "NOTE", "--text", "hi there"}).status, 0);
  TvxRun get = tvx({"nvram", "ev", "get", image.string(), "note"});
  EXPECT_EQ(get.status, 0) << get.err;
  // Eight characters give eight bytes, 16 digits: --text stores no terminating zero. The name is
  // found although its case differs from the one it was set with.
  EXPECT_EQ(get.out, "6869207468657265\n");

  TvxRun removed = tvx({"nvram", "ev", "delete", image.string(), "NOTE"});
  EXPECT_EQ(removed.status, 0) << removed.err;
  EXPECT_EQ(removed.out, "ZtEvWrite: Success\n");

  // Taken after the delete, so that the one comparison at the end covers the failed get and both
  // refused writes.
  const std::vector<uint8_t> before = bytesOf(image);
  TvxRun missing = tvx({"nvram", "ev", "get", image.string(), "NOTE"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "tvx: EvGet: Not Found (0x8000000E)\n");

  // The module's own refusals: no room for the value, a name the store
  // cannot hold. The image is not written.
  TvxRun full = tvx({"nvram", "ev", "set", image.string(), "BIG", std::string(0xF000 * 2, 'A')});
  // 0xF000 * 2 digits are 61440 bytes, the largest value the command line lets through, so the
  // refusal comes from the module with status 1. One byte more is bad input with status 2, as the
  // ValueTooLarge case shows.
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, "tvx: ZtEvWrite: Out of Resources (0x80000009)\n");
  TvxRun longest = tvx({"nvram", "ev", "set", image.string(), std::string(255, 'N'), "01"});
  // 255 characters pass the command line's limit of 1 to 255, so here too the module refuses and
  // the status is 1. A name of 256 gets status 2.
  EXPECT_EQ(longest.status, 1);
  EXPECT_EQ(longest.err, "tvx: ZtEvWrite: Invalid Parameter (0x80000002)\n");
  EXPECT_EQ(bytesOf(image), before);
}

TEST_F(NvramEvCommandTest, ABusyStoreRefusesReadsButTheDefaultWriterStillWrites) {
  bootMachine();
  std::vector<uint8_t> nvram = bytesOf(image);
  nvram[2] |= 0x01;  // EV_STORE_BUSY
  // Opening for output truncates the file, so the whole image is written back. The temporary
  // stream closes at the end of the statement, before the next run opens the file.
  std::ofstream(image, std::ios::binary)
      .write(reinterpret_cast<const char*>(nvram.data()), std::streamsize(nvram.size()));

  TvxRun get = tvx({"nvram", "ev", "get", image.string(), "XJHDBG"});
  EXPECT_EQ(get.status, 1);
  EXPECT_EQ(get.err, "tvx: EvGet: Not Ready (0x80000006)\n");
  TvxRun list = tvx({"nvram", "ev", "list", image.string()});
  // Unlike get, a stopped list reports the reason on standard output, as part of the listing.
  EXPECT_EQ(list.status, 1);
  EXPECT_NE(list.out.find("stopped: Not Ready (0x80000006)\n"), std::string::npos);
  // No step of the test clears the busy bit before this write.
  EXPECT_EQ(tvx({"nvram", "ev", "set", image.string(), "XJHDBG", "03"}).status, 0);
}

// The listing's checksum check against the module's: a changed byte inside
// the sum (or in the word itself) is "bad" until the module's own write
// path has rewritten the word; the byte at L + 2 is outside the sum.
TEST_F(NvramEvCommandTest, TheChecksumCheckAgreesWithTheWordTheModuleWrites) {
  bootMachine();
  const std::vector<uint8_t> booted = bytesOf(image);
  // This is 0x1000, where the checksum word starts.
  constexpr std::size_t kLower = 0x10000 - 0xF000;  // the default store's lower bound L
  struct Change {
    const char* name;
    std::size_t offset;
    bool stillOk;
  };
  // Offsets 0x1000 and 0x1001 are the word itself, 0x1002 is the byte left out and 0x1003 is where
  // the sum begins. 0x8000 lies far below the few records at the top, which shows that the sum
  // covers unused space as well.
  const Change changes[] = {{"ChecksumLowByte", kLower, false},
                            {"ChecksumHighByte", kLower + 1, false},
                            {"OutsideTheSum", kLower + 2, true},
                            {"FirstSummedByte", kLower + 3, false},
                            {"FreeSpace", 0x8000, false}};
  const auto checksumOk = [&] {
    TvxRun list = tvx({"nvram", "ev", "list", "--json", image.string()});
    EXPECT_EQ(list.status, 0) << list.err;
    return nlohmann::json::parse(list.out).at("checksum_ok").get<bool>();
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    // Starts again from the booted image, so that changes do not add up from one case to the next.
    std::vector<uint8_t> nvram = booted;
    // XOR with a nonzero constant changes the byte whatever it held; storing a fixed value could
    // happen to match it and change nothing.
    nvram[change.offset] ^= 0x5A;
    std::ofstream(image, std::ios::binary)
        .write(reinterpret_cast<const char*>(nvram.data()), std::streamsize(nvram.size()));
    EXPECT_EQ(checksumOk(), change.stillOk);

    // Two writes by the module, the second taking the temporary EV out again. The test never
    // restores the changed byte itself, so a good checksum afterwards has to come from the
    // rewritten word.
    ASSERT_EQ(tvx({"nvram", "ev", "set", image.string(), "TEMP", "01"}).status, 0);
    ASSERT_EQ(tvx({"nvram", "ev", "delete", image.string(), "TEMP"}).status, 0);
    EXPECT_TRUE(checksumOk());
  }
}

struct BadInvocation {
  std::string name;
  std::vector<std::string> arguments;  // after "nvram ev"; IMAGE is the image, DIR the test's directory
  std::string error;                   // the start of the one line on standard error
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BadInvocation. Without it a failure would print the parameter as raw bytes.
void PrintTo(const BadInvocation& invocation, std::ostream* out) {
  *out << invocation.name;
}

// Joins the booted-machine fixture with a parameter, so the cases get the same directory, paths
// and helpers as the tests above.
class NvramEvBadInputTest : public NvramEvCommandTest, public ::testing::WithParamInterface<BadInvocation> {};

TEST_P(NvramEvBadInputTest, GetsOneLineAndStatusTwoAndLeavesTheImageAsItWas) {
  bootMachine();
  fs::create_directories(directory / "dir");
  directory.write("short.bin", "too short");
  const std::vector<uint8_t> before = bytesOf(image);
  // Taken after the helper directory and short.bin are made, so that only what the run itself adds
  // or resizes shows up as a difference.
  const std::vector<std::string> listing = directory.listing();
  // Puts real paths in place of IMAGE and DIR, in the arguments and in the expected error. Each
  // search starts at the front again, so the loops end only if the inserted paths contain neither
  // word in capitals. "DIR/dir" keeps its lower-case part.
  const auto placed = [&](std::string text) {
    for (std::size_t at; (at = text.find("IMAGE")) != std::string::npos;) text.replace(at, 5, image.string());
    for (std::size_t at; (at = text.find("DIR")) != std::string::npos;) text.replace(at, 3, directory.path().string());
    return text;
  };
  std::vector<std::string> arguments = {"nvram", "ev"};
  for (const std::string& argument : GetParam().arguments) arguments.push_back(placed(argument));

  TvxRun run = tvx(arguments);

  EXPECT_EQ(run.status, 2);
  // rfind with position 0 can match only at the very start, so this is a prefix test. The rest of
  // the message is left open, and the count below holds it to one line.
  EXPECT_EQ(run.err.rfind("tvx: " + placed(GetParam().error), 0), 0u) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_EQ(bytesOf(image), before);
  EXPECT_EQ(directory.listing(), listing);  // nothing written or left beside it
}

// The last argument makes the case name part of the test name, so names must be unique and
// alphanumeric. "too short" is 9 bytes, and 0xF001 * 2 digits make 61441 bytes.
INSTANTIATE_TEST_SUITE_P(
    Invocations, NvramEvBadInputTest,
    ::testing::Values(
        BadInvocation{"WrongSize", {"list", "DIR/short.bin"}, "DIR/short.bin: has 9 bytes"},
        BadInvocation{"WrongSizeOnAWrite", {"set", "DIR/short.bin", "NAME", "01"}, "DIR/short.bin: has 9 bytes"},
        BadInvocation{"ADirectory", {"set", "DIR/dir", "NAME", "01"}, "DIR/dir: is a directory"},
        BadInvocation{"Missing", {"get", "DIR/none.bin", "NAME"}, "DIR/none.bin: cannot be read"},
        BadInvocation{"EmptyName", {"set", "IMAGE", "", "01"}, "NAME must be 1 to 255 characters"},
        BadInvocation{"NameOf256", {"get", "IMAGE", std::string(256, 'N')}, "NAME must be 1 to 255 characters"},
        BadInvocation{"NameNotAscii", {"delete", "IMAGE", "X\xC3\xA9"}, "NAME must be printable ASCII"},
        BadInvocation{"NameWithAControlCharacter", {"get", "IMAGE", "X\tY"}, "NAME must be printable ASCII"},
        BadInvocation{"OddDigits", {"set", "IMAGE", "NAME", "123"}, "HEX must have an even number of digits"},
        BadInvocation{"NotHex", {"set", "IMAGE", "NAME", "12zz"}, "HEX must be hex digits only"},
        BadInvocation{"EmptyValue", {"set", "IMAGE", "NAME", ""}, "the value is empty"},
        BadInvocation{
            "ValueTooLarge", {"set", "IMAGE", "NAME", std::string(0xF001 * 2, '0')}, "the value has 61441 bytes"},
        BadInvocation{
            "HexAndText", {"set", "IMAGE", "NAME", "01", "--text", "a"}, "give the value either as HEX or with --text"},
        BadInvocation{"NoValue", {"set", "IMAGE", "NAME"}, "give the value either as HEX or with --text"},
        BadInvocation{"TextNotAscii", {"set", "IMAGE", "NAME", "--text", "caf\xC3\xA9"}, "TEXT must be ASCII"}),
    [](const auto& testCase) { return testCase.param.name; });

// Writers started at once on one image take turns: every one of them
// succeeds and no write is lost, in a machine directory and in a copy of
// its image elsewhere.
TEST_F(NvramEvCommandTest, WritersAtOnceTakeTurnsAndLoseNothing) {
  bootMachine();
  const fs::path copy = directory / "copy.bin";
  // Copied before any writer starts, so both targets begin with the same store. The copy has no
  // cmos.bin next to it.
  fs::copy_file(image, copy);
  for (const fs::path& target : {image, copy}) {
    SCOPED_TRACE(target.string());
    std::vector<TvxProcess> writers;
    // All four are started before the first is waited for, so that they can overlap. The value is
    // "0" plus the index, which gives an even number of digits only while the index is below 10.
    for (int i = 0; i < 4; ++i) {
      writers.push_back(
          startTvx({"nvram", "ev", "set", target.string(), "W" + std::to_string(i), "0" + std::to_string(i)}));
    }
    for (TvxProcess& writer : writers) {
      TvxRun run = waitTvx(writer);
      EXPECT_EQ(run.status, 0) << run.err;
    }
    TvxRun list = tvx({"nvram", "ev", "list", "--json", target.string()});
    ASSERT_EQ(list.status, 0) << list.err;
    const nlohmann::json store = nlohmann::json::parse(list.out);
    EXPECT_EQ(store.at("checksum_ok"), true);
    std::vector<std::string> names;
    for (const nlohmann::json& ev : store.at("evs")) names.push_back(ev.at("name"));
    // Writers that loaded the same image and saved one after the other would drop an earlier name.
    // The order of turns is not fixed, so names are searched for, not compared by position.
    for (int i = 0; i < 4; ++i) EXPECT_NE(std::find(names.begin(), names.end(), "W" + std::to_string(i)), names.end());
  }
  EXPECT_EQ(bytesOf(machine / "cmos.bin").size(), 256u);  // the pair stays whole
}

}  // namespace
}  // namespace tvx::testing
