// Scenario files: the embedded default server, what each table sets, and
// the one-line errors that name the file and what is wrong.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "sim/boot/Scenario.h"
#include "sim/boot/ScenarioTables.h"
#include "sim/boot/Toml.h"
#include "sim/common/GuidText.h"

// scenarios/default.toml, as built into the tool.
namespace tvx::embedded {
// Checks how TOML text becomes a Scenario. Most tests hand a short text and a source name to
// parseScenario, then read back the fields and the memory images its tables filled; others go
// through defaultScenario or loadScenarioFile. Bad text must end in a ScenarioError whose message
// starts with the source name, and a parameterized suite compares those messages whole. The last
// tests turn the default scenario's commented examples into live text and use what the reader
// records about its tables to show that the file documents the whole format.
extern const unsigned char DefaultScenario[];
// The array above is declared without a bound, so sizeof cannot give its length; readers must take
// it from here.
extern const unsigned long DefaultScenarioSize;
}  // namespace tvx::embedded

namespace tvx::sim {
namespace {

TEST(ScenarioTest, TheDefaultServerLeavesTheFactoryWithEverythingPresent) {
  Scenario scenario = defaultScenario();
  EXPECT_EQ(scenario.name, "default");
  EXPECT_EQ(scenario.source, "<default>");
  for (const AsicFunctionLayout& function : scenario.server.asic.functions) EXPECT_TRUE(function.present);
  // The u suffix keeps the comparison between unsigned values; the constant does not fit a signed
  // 32-bit int only when its top bit is set, so it is written the same way for each identifier.
  EXPECT_EQ(scenario.server.asic.functions[0].identifier, 0x5C411F9Au);
  EXPECT_EQ(scenario.server.nvram.size(), kNvramSize);
  EXPECT_EQ(scenario.server.nvram[0x275], 2);  // information messages pass
  // The image holds the CMOS banks one after the other, so this index is the first byte past the
  // lower bank.
  EXPECT_EQ(scenario.server.cmos[kCmosBankSize], 0);
  // Fatal on a wrong size, because the next lines index entries 1 and 2.
  ASSERT_EQ(scenario.platform.pciTopology.size(), 3u);
  // A PCI device and function packed in one byte, the device in the upper five bits and the
  // function in the lower three: 0x1C << 3 is 0xE0, and function 2 makes it 0xE2.
  EXPECT_EQ(scenario.platform.pciTopology[1].number, 0x1C << 3 | 2);
  // The length is passed, so the tag needs no NUL after its four characters.
  EXPECT_EQ(std::string(scenario.platform.pciTopology[2].tag.data(), 4), "TARV");
  EXPECT_TRUE(scenario.platform.platformTopologyPeiPpi && scenario.platform.pciTopologyPpi &&
              scenario.platform.deviceConfigPpi && scenario.platform.stallPpi && scenario.platform.pcdPpi);
  // The search goes by token alone and takes the first match, whatever its token space.
  const auto ioWindow = std::find_if(scenario.pcds.begin(), scenario.pcds.end(),
                                     [](const PcdDefinition& pcd) { return pcd.token == 0x1000000C; });
  // Must be fatal: the lines below dereference the iterator, which is not allowed for end().
  ASSERT_NE(ioWindow, scenario.pcds.end());
  EXPECT_EQ(ioWindow->type, PcdType::Uint16);
  EXPECT_EQ(ioWindow->value, 0x2000u);
}

TEST(ScenarioTest, TablesSetDevicesAndPlatform) {
  // This text names no base scenario, so what the checks below read comes from its own tables and
  // the reader's defaults, not from the default server.
  Scenario scenario = parseScenario(R"(
[server]
name = "test"
[asic]
functions = [0, 2, 4]
reset_sequence = 0x21
[asic.function.4]
identifier = 0x12345678
rom = 0x800
bars = [{index = 0, kind = "memory", size = 0x2000, flags = 8}, {index = 4, kind = "none"}]
[root_port]
bus_numbers = 0x40000000
[nvram]
fill = 0xFF
write = [{offset = 0x4C, text = "KVR"}, {offset = 0x275, bytes = [9]}]
[cmos]
debug_mode = 2
lower = {write = [{offset = 0x10, bytes = [1, 2]}]}
[flash]
write = [{address = 0xFFD40000, text = "$NVH"}]
[ppis]
stall = false
[[topology]]
type = 4
number = 0xE2
[[pcd]]
space = "117DF25D-4C94-4D52-B572-0671E03F77F9"
token = 0x90000010
type = "BOOLEAN"
value = true
[limits]
time_us = 1000
accesses = 50
pool_bytes = 64
)",
                                    "test.toml");
  EXPECT_EQ(scenario.name, "test");
  // The functions key lists the functions that are there: 2 is in [0, 2, 4] and so present, while
  // 1 is left out and so absent.
  EXPECT_TRUE(scenario.server.asic.functions[2].present);
  EXPECT_FALSE(scenario.server.asic.functions[1].present);
  EXPECT_EQ(scenario.server.asic.resetSequence, 0x21);
  const AsicFunctionLayout& f4 = scenario.server.asic.functions[4];
  EXPECT_EQ(f4.identifier, 0x12345678u);
  EXPECT_EQ(f4.romSize, 0x800u);
  // The index key picks the slot in bars, not the position in the list: the second element has
  // index 4 and is looked up as bars[4] below.
  EXPECT_EQ(f4.bars[0].kind, BarLayout::Kind::Memory);
  EXPECT_EQ(f4.bars[0].size, 0x2000u);
  EXPECT_EQ(f4.bars[0].flags, 8);
  EXPECT_EQ(f4.bars[4].kind, BarLayout::Kind::None);
  EXPECT_EQ(scenario.server.rootPort.busNumbers, 0x40000000u);
  EXPECT_EQ(scenario.server.nvram[0], 0xFF);
  // The write starts at 0x4C and has three characters, so the range ends before 0x4F.
  EXPECT_EQ(std::string(scenario.server.nvram.begin() + 0x4C, scenario.server.nvram.begin() + 0x4F), "KVR");
  // The fill comes first and the writes land on it; in the other order this byte would read 0xFF.
  EXPECT_EQ(scenario.server.nvram[0x275], 9);
  // The debug_mode key is stored as the first byte past the lower bank, the one the default server
  // holds at 0.
  EXPECT_EQ(scenario.server.cmos[kCmosBankSize], 2);
  // The write puts its bytes 1 and 2 at 0x10 and 0x11, so the second one is checked here.
  EXPECT_EQ(scenario.server.cmos[0x11], 2);
  // The [flash] write gave a memory address, while the image is indexed from its base: 0xFFD40000
  // less 0xFF800000 is 0x540000.
  EXPECT_EQ(std::string(scenario.server.flash.begin() + 0x540000, scenario.server.flash.begin() + 0x540004), "$NVH");
  EXPECT_FALSE(scenario.platform.stallPpi);
  // One [[topology]] table gives one entry; the three of the default server are not added to it.
  ASSERT_EQ(scenario.platform.pciTopology.size(), 1u);
  EXPECT_EQ(scenario.platform.pciTopology[0].type, 4);
  EXPECT_EQ(scenario.platform.pciTopology[0].number, 0xE2);
  ASSERT_EQ(scenario.pcds.size(), 1u);
  // The space was given as a GUID rather than by a short name, and it must come back as the same
  // text, capitals and hyphens included.
  EXPECT_EQ(formatGuid(scenario.pcds[0].space), "117DF25D-4C94-4D52-B572-0671E03F77F9");
  // A BOOLEAN shares the numeric value field, with true held as 1.
  EXPECT_EQ(scenario.pcds[0].value, 1u);
  EXPECT_EQ(scenario.server.limits.timeLimitMicroseconds, 1000u);
  EXPECT_EQ(scenario.server.limits.accessBudget, 50u);
  // The pool limit stands in the [limits] table beside the other two, but it is kept on the
  // scenario itself and not in server.limits.
  EXPECT_EQ(scenario.poolBudgetBytes, 64u);
}

// The variable store's image: its fill covers exactly the image, and its
// writes (one across a page end) land over the fill and over what the
// [flash] table put there, in the order given.
TEST(ScenarioTest, TheVariableStoreImageFillsItsRangeThenTakesItsWrites) {
  Scenario scenario = parseScenario(R"(
[flash]
fill = 0x00
write = [{address = 0xFFD0FFFF, bytes = [0xAA]}, {address = 0xFFD3C000, bytes = [0xBB]}]
[variable_store_image]
fill = 0x5A
write = [{offset = 0x0FFE, bytes = [1, 2, 3, 4]}, {offset = 0x2BFFF, bytes = [9]}, {offset = 0x0FFF, bytes = [7]}]
)",
                                    "test.toml");
  // The image's place in the flash, 0xFFD10000 less the flash base 0xFF800000, or 0x510000. Its
  // length is 0x2C000, so the first address after it is 0xFFD3C000, where the [flash] table writes
  // 0xBB.
  constexpr std::size_t kImage = 0xFFD10000 - kFlashBase;
  const PagedImage& flash = scenario.server.flash;
  // Together with the next line this catches a fill that starts a byte early or runs a byte long,
  // as either would overwrite a neighbour with 0x5A.
  EXPECT_EQ(flash[kImage - 1], 0xAA);        // just below: the [flash] write
  EXPECT_EQ(flash[kImage + 0x2C000], 0xBB);  // just above
  // The [flash] fill put 0x00 here, so 0x5A shows that the image's own fill came after it.
  EXPECT_EQ(flash[kImage], 0x5A);
  EXPECT_EQ(flash[kImage + 0x1234], 0x5A);
  // The four bytes from 0x0FFE reach 0x1001, two on each side of the page end at 0x1000.
  EXPECT_EQ(flash[kImage + 0x0FFE], 1);
  EXPECT_EQ(flash[kImage + 0x0FFF], 7);  // the later write wins
  // The bytes after the page end must continue the list with 3 and 4; a write that began again on
  // the new page would leave 1 and 2 here.
  EXPECT_EQ(flash[kImage + 0x1000], 3);
  EXPECT_EQ(flash[kImage + 0x1001], 4);
  // This is the last byte of the image, 0x2C000 - 1, so a write may touch the very end without
  // being refused.
  EXPECT_EQ(flash[kImage + 0x2BFFF], 9);
}

// The default server is parsed once per process: every call gives that one
// parse, and a file built on "default" starts from a copy of it (sharing its
// images' pages) that its own tables change without changing the original.
TEST(ScenarioTest, AFileOnTheDefaultServerStartsFromTheOneParseOfIt) {
  const std::filesystem::path scenarios = std::filesystem::path(TVX_SOURCE_DIR) / "scenarios";
  // Held by reference on purpose: a copy would have an address of its own, and the check below
  // compares addresses.
  const Scenario& shared = defaultScenario();
  EXPECT_EQ(&defaultScenario(), &shared);

  const Scenario trusted = loadScenarioFile(scenarios / "trusted.toml");
  EXPECT_EQ(trusted.name, "trusted");
  constexpr std::size_t kDefaultBinary = 0xFFD40000 - kFlashBase;  // placed by the default's [[flash_image]]
  // Equal bytes would not show sharing, since a full copy has them too; only the test for the same
  // page does. The offset is 0x540000, in a part of the flash that trusted.toml leaves as the
  // default placed it.
  EXPECT_TRUE(trusted.server.flash.sharesPageWith(shared.server.flash, kDefaultBinary));
  // trusted.toml writes the configuration request byte; the shared parse
  // still holds what a fresh parse of the default's own file holds.
  constexpr std::size_t kRequestByte = 0x02;
  EXPECT_EQ(trusted.server.nvram[kRequestByte], 0x10);
  // Parsed again from the file on disk, apart from the shared parse. Had the tables of
  // trusted.toml written through to the shared images, the comparisons below would differ.
  const Scenario fresh = loadScenarioFile(scenarios / "default.toml");
  EXPECT_EQ(shared.server.nvram, fresh.server.nvram);
  EXPECT_EQ(shared.server.flash, fresh.server.flash);
  // The hash must be the same for the embedded text and for the file on disk, although the two
  // were reached in different ways.
  EXPECT_EQ(shared.contentHash, fresh.contentHash);
}

TEST(ScenarioTest, TheClockAndTheSerialLines) {
  // Register B has to be in place before the date is encoded, since its bits choose the form of
  // the clock bytes. With 0x00 they mean BCD and 12 hours; in 24-hour BCD the hour would be 0x13.
  Scenario scenario = parseScenario(R"(
[cmos]
lower = {write = [{offset = 0x0B, bytes = [0x00]}]}
[rtc]
date = 2024-02-29T13:05:09
battery_lost = true
stuck_in_update = true
[uart.com2]
busy_polls = 3
cts = false
)",
                                    "clock.toml");
  const std::array<uint8_t, kCmosSize>& cmos = scenario.server.cmos;
  // Register B 0x00 set by [cmos] before: 12-hour BCD, so 13:05 is 1 PM.
  EXPECT_EQ(cmos[0x00], 0x09);
  // In BCD each decimal digit takes four bits, so minute 5 is 0x05 and day 29 is 0x29, not 0x1D.
  EXPECT_EQ(cmos[0x02], 0x05);
  // In 12-hour form bit 7 marks the afternoon, so 1 PM is 0x01 with 0x80 added.
  EXPECT_EQ(cmos[0x04], 0x81);
  EXPECT_EQ(cmos[0x07], 0x29);
  EXPECT_EQ(cmos[0x08], 0x02);
  // The year is split over two bytes: 2024 leaves 0x24 here and its century, 0x20, at 0x32.
  EXPECT_EQ(cmos[0x09], 0x24);
  EXPECT_EQ(cmos[0x32], 0x20);
  EXPECT_TRUE(scenario.server.rtc.batteryLost);
  EXPECT_TRUE(scenario.server.rtc.stuckInUpdate);
  EXPECT_EQ(scenario.server.com2.busyPolls, 3u);
  EXPECT_FALSE(scenario.server.com2.clearToSend);
  // The table for com2 sets only two keys, so its other line keeps its default of true, and com1,
  // which has no table, stays at zero polls.
  EXPECT_TRUE(scenario.server.com2.dataSetReady);
  EXPECT_EQ(scenario.server.com1.busyPolls, 0u);
}

// One text that must be refused, with the error it must give. The strings are literals, so the
// plain pointers stay valid for the whole run.
struct BadScenario {
  // Becomes part of the test's name, so it must be unique in the suite and hold only letters,
  // digits and underscores, as GoogleTest requires.
  const char* name;
  const char* text;
  const char* message;  // the whole one-line error
};

// GoogleTest finds this overload through the type's namespace and uses it to print the parameter;
// without it a listing shows the struct's raw bytes.
void PrintTo(const BadScenario& bad, std::ostream* out) {
  *out << bad.name;
}

class BadScenarioTest : public ::testing::TestWithParam<BadScenario> {};

// Each case passes only if parseScenario throws a ScenarioError with exactly the expected text. An
// exception of another type is not caught here, and GoogleTest reports it as a failure.
TEST_P(BadScenarioTest, IsRefusedWithOneLineNamingTheFileAndTheFault) {
  try {
    parseScenario(GetParam().text, "bad.toml");
    // Reached only when nothing was thrown. FAIL records the failure and returns from the test, so
    // the catch below does not see it.
    FAIL() << "accepted";
  } catch (const ScenarioError& error) {
    EXPECT_EQ(std::string(error.what()), GetParam().message);
    // The Syntax case expects a backslash and the letter n in its message, two characters, which
    // this search does not take for a line end.
    EXPECT_EQ(std::string(error.what()).find('\n'), std::string::npos);
  }
}

// Several cases sit on a limit. WritePastTheEnd puts its second byte at 0xC0000, so the end of a
// write is checked and not only its start. An I/O BAR takes sizes from 0x4 to 0x10000, hence the
// cases 2, 0x30 and 0x20000. In PcdTwice the same token in two spaces is accepted; the third entry
// spells the space "asic" as a GUID and has another type, yet it clashes with pcd[0], so space and
// token alone identify a PCD.
INSTANTIATE_TEST_SUITE_P(
    Errors, BadScenarioTest,
    ::testing::Values(
        BadScenario{"UnknownKey", "[asic]\nfunctons = [0]\n", "bad.toml: unknown key 'asic.functons'"},
        BadScenario{"UnknownTable", "[cpu]\n", "bad.toml: unknown key 'cpu'"},
        BadScenario{"FunctionOutOfRange", "[asic]\nfunctions = [8]\n",
                    "bad.toml: 'asic.functions[0]' must be an integer from 0 to 0x7"},
        BadScenario{"ByteOutOfRange", "[nvram]\nfill = 256\n",
                    "bad.toml: 'nvram.fill' must be an integer from 0 to 0xFF"},
        // A float past the integers' range is refused, not converted.
        BadScenario{"HugeFloat", "[limits]\ntime_us = 1E60\n",
                    "bad.toml: 'limits.time_us' must be an integer from 0 to 0x7FFFFFFFFFFFFFFF"},
        BadScenario{"WritePastTheEnd", "[nvram]\nwrite = [{offset = 0xBFFFF, bytes = [1, 2]}]\n",
                    "bad.toml: 'nvram.write[0]' runs past the end of the image"},
        BadScenario{"WriteByteOutOfRange", "[nvram]\nwrite = [{offset = 0, bytes = [1, 0x100]}]\n",
                    "bad.toml: 'nvram.write[0].bytes[1]' must be an integer from 0 to 0xFF"},
        BadScenario{"WriteByteNotAnInteger", "[nvram]\nwrite = [{offset = 0, bytes = [1, 2, \"x\"]}]\n",
                    "bad.toml: 'nvram.write[0].bytes[2]' must be an integer from 0 to 0xFF"},
        BadScenario{"WriteWithoutPlace", "[nvram]\nwrite = [{bytes = [1]}]\n",
                    "bad.toml: 'nvram.write[0]' needs 'offset'"},
        BadScenario{"AddressOutsideFlash", "[nvram]\nwrite = [{address = 0x10, bytes = [1]}]\n",
                    "bad.toml: unknown key 'nvram.write[0].address'"},
        BadScenario{"WriteOutsideFlash", "[flash]\nwrite = [{address = 0x1000, bytes = [1]}]\n",
                    "bad.toml: 'flash.write[0].address' is outside the image"},
        BadScenario{"WriteWithOffsetAndAddress", "[flash]\nwrite = [{offset = 0, address = 0xFF800000, bytes = [1]}]\n",
                    "bad.toml: 'flash.write[0]' gives both 'offset' and 'address'"},
        BadScenario{"BarSizeNotAPowerOfTwo", "[asic.function.3]\nbars = [{index = 0, kind = \"io\", size = 0x30}]\n",
                    "bad.toml: 'asic.function.3.bars[0].size' must be a power of two from 0x4 to 0x10000"},
        BadScenario{"IoBarBelowItsLeast", "[asic.function.3]\nbars = [{index = 0, kind = \"io\", size = 2}]\n",
                    "bad.toml: 'asic.function.3.bars[0].size' must be a power of two from 0x4 to 0x10000"},
        BadScenario{"IoBarAbove64KiB", "[asic.function.3]\nbars = [{index = 0, kind = \"io\", size = 0x20000}]\n",
                    "bad.toml: 'asic.function.3.bars[0].size' must be a power of two from 0x4 to 0x10000"},
        BadScenario{"MemoryBarBelowItsLeast", "[asic.function.3]\nbars = [{index = 0, kind = \"memory\", size = 8}]\n",
                    "bad.toml: 'asic.function.3.bars[0].size' must be a power of two from 0x10 to 0x80000000"},
        BadScenario{"BarWithoutSize", "[asic.function.3]\nbars = [{index = 0, kind = \"memory\"}]\n",
                    "bad.toml: 'asic.function.3.bars[0].size' must be a power of two from 0x10 to 0x80000000"},
        BadScenario{"NoBarWithASize", "[asic.function.3]\nbars = [{index = 0, kind = \"none\", size = 0x1000}]\n",
                    "bad.toml: 'asic.function.3.bars[0].size' needs 'kind' = \"io\" or \"memory\""},
        BadScenario{"BarSizeWithoutKind", "[asic.function.3]\nbars = [{index = 0, size = 0x1000}]\n",
                    "bad.toml: 'asic.function.3.bars[0].size' needs 'kind' = \"io\" or \"memory\""},
        BadScenario{"BarIndexTwice",
                    "[asic.function.3]\nbars = [{index = 1, kind = \"io\", size = 4}, {index = 1, kind = \"none\"}]\n",
                    "bad.toml: 'asic.function.3.bars[1].index' gives BAR 1 a second time"},
        BadScenario{"RomBelow2KiB", "[asic.function.1]\nrom = 0x400\n",
                    "bad.toml: 'asic.function.1.rom' must be 0 or a power of two from 0x800 to 0x80000000"},
        BadScenario{"FunctionNumber", "[asic.function.9]\n",
                    "bad.toml: 'asic.function.9': functions are numbered 0 to 7"},
        BadScenario{"NotABoolean", "[ppis]\nstall = 1\n", "bad.toml: 'ppis.stall' must be true or false"},
        BadScenario{"UnknownTokenSpace", "[[pcd]]\nspace = \"nowhere\"\ntoken = 1\ntype = \"UINT8\"\n",
                    "bad.toml: 'pcd[0].space' must be a GUID or one of asic, settings, platform, mde-module"},
        BadScenario{"PcdValueTooWide", "[[pcd]]\nspace = \"asic\"\ntoken = 1\ntype = \"UINT16\"\nvalue = 0x10000\n",
                    "bad.toml: 'pcd[0].value' must be an integer from 0 to 0xFFFF"},
        BadScenario{"PcdTwice",
                    "[[pcd]]\nspace = \"asic\"\ntoken = 0x1000000C\ntype = \"UINT16\"\n"
                    "[[pcd]]\nspace = \"settings\"\ntoken = 0x1000000C\ntype = \"UINT16\"\n"
                    "[[pcd]]\nspace = \"51719025-0DC6-4AE7-A999-5D4E82901520\"\ntoken = 0x1000000C\ntype = \"UINT8\"\n",
                    "bad.toml: 'pcd[2]' defines the PCD of pcd[0] again (51719025-0DC6-4AE7-A999-5D4E82901520 token "
                    "0x1000000C)"},
        BadScenario{"PcdNameNotAString", "[[pcd]]\nspace = \"asic\"\ntoken = 1\ntype = \"UINT8\"\nname = 1\n",
                    "bad.toml: 'pcd[0].name' must be a string"},
        BadScenario{"TopologyType", "[[topology]]\ntype = \"switch\"\n",
                    "bad.toml: 'topology[0].type' must be \"bus\", \"root_port\", \"device\" or a number"},
        BadScenario{"RtcDateAString", "[rtc]\ndate = \"2024-02-29\"\n",
                    "bad.toml: 'rtc.date' must be a local date and time, such as 2025-06-02T08:30:00"},
        BadScenario{"RtcDateWithOffset", "[rtc]\ndate = 2024-02-29T13:05:09Z\n",
                    "bad.toml: 'rtc.date' must be a local date and time, such as 2025-06-02T08:30:00"},
        BadScenario{"UnknownUart", "[uart.com3]\n", "bad.toml: unknown key 'uart.com3'"},
        BadScenario{"NegativeBusyPolls", "[uart.com1]\nbusy_polls = -1\n",
                    "bad.toml: 'uart.com1.busy_polls' must be an integer from 0 to 0xFFFFFFFF"},
        BadScenario{"RootPortOnTheLpcBridge", "[root_port]\ndevice = 31\nfunction = 0\n",
                    "bad.toml: 'root_port' cannot sit at 31.0: the LPC bridge does"},
        BadScenario{"Syntax", "[server\nname = 1\n",
                    "bad.toml: line 1: Error while parsing table header: expected ']', saw '\\n'"}),
    [](const ::testing::TestParamInfo<BadScenario>& param) { return std::string(param.param.name); });

TEST(ScenarioTest, PcdsCarryTheirNames) {
  Scenario scenario = parseScenario(
      "[[pcd]]\nspace = \"asic\"\ntoken = 0x1000000C\ntype = \"UINT16\"\nname = \"PcdTarvexIoWindowBase\"\n"
      "[[pcd]]\nspace = \"asic\"\ntoken = 0x1000000A\ntype = \"UINT32\"\n",
      "named.toml");
  EXPECT_EQ(scenario.pcdName(scenario.pcds[0].space, 0x1000000C), "PcdTarvexIoWindowBase");
  // A PCD without a name gives an empty string, and so does a token that no table defines, so a
  // caller cannot tell the two apart from the name.
  EXPECT_EQ(scenario.pcdName(scenario.pcds[0].space, 0x1000000A), "");
  EXPECT_EQ(scenario.pcdName(scenario.pcds[0].space, 0x12345678), "");
}

// The default scenario shows the keys it does not use as commented-out
// examples; uncommented, they must still be a valid scenario.
// The embedded default.toml with its commented examples uncommented, and
// how many examples there were.
std::pair<std::string, int> uncommentedDefaultScenario() {
  // Built with its length, so the embedded bytes need no NUL at their end.
  std::istringstream file(
      std::string(reinterpret_cast<const char*>(tvx::embedded::DefaultScenario), tvx::embedded::DefaultScenarioSize));
  // An example is a line starting with "# " and then a bracket, a lower-case key followed by " =
  // ", or two more spaces, which continue a value over several lines. So "# rom = 0x800" matches,
  // while prose such as "# The ROM" does not. Prose that takes one of these forms would be
  // uncommented too and could break the parse.
  const std::regex example(R"(^# (\[|\]|[a-z_]+ = |  ))");
  std::string line;
  std::string uncommented;
  int examples = 0;
  while (std::getline(file, line)) {
    if (std::regex_search(line, example)) {
      // Drops just the "#" and one space, so a continued line keeps its own indent.
      line = line.substr(2);
      // Counts lines, so an example spread over three lines adds three.
      ++examples;
    }
    // getline removes the line end, so it is put back; without it the lines would run together.
    uncommented += line + "\n";
  }
  return {uncommented, examples};
}

TEST(ScenarioTest, TheDefaultScenariosCommentedExamplesAreValid) {
  const auto [uncommented, examples] = uncommentedDefaultScenario();
  Scenario scenario =
      parseScenario(uncommented, "default.toml, uncommented", std::filesystem::path(TVX_SOURCE_DIR) / "scenarios");
  // Guards the pattern: if it matched nothing, the parse above would only repeat the unchanged
  // default.
  EXPECT_GT(examples, 10);
  EXPECT_EQ(scenario.poolBudgetBytes, 65536u);
  EXPECT_EQ(scenario.server.asic.functions[4].romSize, 0x800u);
  EXPECT_EQ(scenario.server.asic.functions[4].bars[0].flags, 0x8);
  EXPECT_EQ(std::string(scenario.server.flash.begin() + 0x540000, scenario.server.flash.begin() + 0x540004), "$NVH");
  EXPECT_EQ(scenario.server.cmos[0x10], 0x01);
}

// default.toml documents the scenario format: with its examples
// uncommented it holds every table the reader knows, and every key of every
// table it holds. A key may be shown in any one element of an array of
// tables; the write lists share one shape, which the file describes once,
// as it does `bytes` and `text`, a value's two forms.
TEST(ScenarioTest, TheDefaultScenarioShowsEveryTableAndKey) {
  // Only the text is needed here; the number of examples is checked by the test before.
  const std::string uncommented = uncommentedDefaultScenario().first;
  std::vector<CheckedTable> checked;
  // The last argument collects a record for each table the reader checks, with its path, the keys
  // it allows and the keys the text holds.
  parseScenario(uncommented, "default.toml, uncommented", std::filesystem::path(TVX_SOURCE_DIR) / "scenarios",
                &checked);
  const toml::table root = toml::parse(uncommented);
  // A key the reader knows but the file lacks fails here by name, so adding a table to the reader
  // means adding it to default.toml as well.
  for (const ScenarioTable& table : scenarioTables()) EXPECT_TRUE(root.contains(table.key)) << table.key;

  // Keys by table, with the index of an array's element taken out of the
  // path ("pcd[3]" and "pcd[4]" are both "pcd").
  const std::regex index(R"(\[[0-9]+\])");
  // Folds the write lists into one entry: "nvram.write[0]" first loses its index, then
  // "nvram.write" becomes "*.write". The index has to go first, because this pattern is tied to
  // the end of the path.
  const std::regex writeList(R"(^.*\.write$)");
  std::map<std::string, std::pair<std::set<std::string>, std::set<std::string>>> keys;
  for (const CheckedTable& table : checked) {
    // Bound by reference, so the inserts below reach the map; the first use of a path creates two
    // empty sets.
    auto& [allowed, present] =
        keys[std::regex_replace(std::regex_replace(table.path, index, ""), writeList, "*.write")];
    // The sets grow with each element of the same path, so a key shown in one [[pcd]] counts for
    // all of them.
    allowed.insert(table.allowed.begin(), table.allowed.end());
    present.insert(table.present.begin(), table.present.end());
  }
  // Without records the loop below would have nothing to check and would pass.
  EXPECT_GT(keys.size(), 20u);
  for (const auto& [path, sets] : keys) {
    const auto& [allowed, present] = sets;
    const bool aValueShown = present.contains("bytes") || present.contains("text");
    for (const std::string& key : allowed) {
      // For bytes and text, showing either one is enough; any other key must appear itself.
      const bool shown = present.contains(key) || ((key == "bytes" || key == "text") && aValueShown);
      // Not fatal, so a single run lists every key the file still lacks.
      EXPECT_TRUE(shown) << path << "." << key;
    }
  }
}

TEST(ScenarioTest, AnUnreadableFileIsBadInput) {
  // The name is chosen so that no such file should exist in the temporary directory; if one did,
  // this test would not see the error it expects.
  const std::filesystem::path missing = std::filesystem::temp_directory_path() / "tvx-no-such-scenario.toml";
  try {
    loadScenarioFile(missing);
    FAIL() << "accepted";
  } catch (const ScenarioError& error) {
    // The message starts with the full path as it was passed in, and the words in brackets are the
    // system's text for a missing file.
    EXPECT_EQ(std::string(error.what()), missing.string() + ": cannot be read (No such file or directory)");
  }
}

}  // namespace
}  // namespace tvx::sim
