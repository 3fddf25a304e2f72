// The EV tables of a scenario: [ev_store] lays out a store the way the
// management processor keeps it, [[default_ev_image]] places images in
// flash, [management_processor] sets the processor's behaviour, and each
// refuses what it cannot build with one line.
#include <gtest/gtest.h>

#include "sim/boot/DefaultImages.h"
#include "sim/boot/EvStoreImage.h"
#include "sim/boot/Scenario.h"
#include "tests/sim/boot/support/BadTable.h"

namespace tvx::sim {
namespace {

// Checks how EV tables become bytes in NVRAM and flash, and how bad tables are refused. The layout
// tests parse a scenario, copy its memory image and compare raw bytes at fixed offsets, reading
// the store from high to low offsets because it grows downwards. Flash addresses are absolute and
// need kFlashBase subtracted before they index the image. The refusal cases are data rows that run
// through one parameterized test and expectRefused.
std::vector<uint8_t> down(const std::vector<uint8_t>& bytes, std::size_t last, std::size_t first) {
  std::vector<uint8_t> run;
  // The test compares before it decrements, so last is included, first is included, and first = 0
  // ends the loop without running on a wrapped offset.
  for (std::size_t offset = last + 1; offset-- > first;) run.push_back(bytes[offset]);
  return run;
}

TEST(EvTablesTest, AStoreIsLaidOutFromTheTopWithItsSizeWordAndChecksum) {
  const Scenario scenario = parseScenario(R"(
[ev_store]
size = 0x100
[[ev_store.ev]]
name = "AB"
bytes = [0x11, 0x22]
[[ev_store.ev]]
name = "C"
text = "xy"
)",
                                          "ev.toml");
  const std::vector<uint8_t> nvram = scenario.server.nvram.toVector();
  // The size is little-endian at 0x14, so reading down from 0x17 gives 00 00 01 00 for 0x100.
  EXPECT_EQ(down(nvram, 0x17, 0x14), (std::vector<uint8_t>{0x00, 0x00, 0x01, 0x00}));
  // An entry is name length, name, 16-bit value length with its low byte at the higher offset,
  // then the value. "AB" takes 7 bytes and "C" takes 6, so three zero bytes fill out the 16
  // compared.
  EXPECT_EQ(down(nvram, 0xFFFF, 0xFFF0),
            (std::vector<uint8_t>{2, 'A', 'B', 2, 0, 0x11, 0x22, 1, 'C', 2, 0, 'x', 'y', 0, 0, 0}));
  // The word at 0xFF00 makes it and the bytes 0xFF03-0xFFFF sum to 0.
  uint16_t sum = uint16_t(nvram[0xFF00] | nvram[0xFF01] << 8);
  // The cast drops carries above 16 bits at each step, so the total is taken modulo 0x10000. The
  // area of 0x100 bytes ends at 0xFFFF, which puts its lowest byte at 0xFF00.
  for (std::size_t offset = 0xFF03; offset <= 0xFFFF; ++offset) sum = uint16_t(sum + nvram[offset]);
  EXPECT_EQ(sum, 0);
}

TEST(EvTablesTest, ImagesGoToTheirAreasAndTheUserAreaIsMarkedPresent) {
  const Scenario scenario = parseScenario(R"(
[[default_ev_image]]
area = "built_in"
[[default_ev_image.ev]]
name = "XJHDTR"
bytes = [0x01]
[[default_ev_image]]
area = "user_defaults"
offset = 0x10
)",
                                          "ev.toml");
  const std::vector<uint8_t> flash = scenario.server.flash.toVector();
  // Turns an absolute flash address into an iterator; it refers to the local copy, so it must not
  // outlive flash.
  const auto at = [&](uint64_t address) { return flash.begin() + static_cast<std::ptrdiff_t>(address - kFlashBase); };
  // The end is exclusive: signature 4, count 2, name length 1, name 6, value length 2 and value 1
  // make 16 bytes.
  EXPECT_EQ(std::vector<uint8_t>(at(0xFF801000), at(0xFF801010)),
            (std::vector<uint8_t>{'$', 'E', 'V', 'S', 1, 0, 6, 'X', 'J', 'H', 'D', 'T', 'R', 1, 0, 0x01}));
  // Offset 0x10 lands at 0xFFDA0011, not 0xFFDA0010, because the byte at 0xFFDA0000 is the
  // presence mark and the images start after it. Without EVs an image is just the signature and a
  // zero count.
  EXPECT_EQ(std::vector<uint8_t>(at(0xFFDA0011), at(0xFFDA0017)), (std::vector<uint8_t>{'$', 'E', 'V', 'S', 0, 0}));
  EXPECT_EQ(*at(0xFFDA0000), 1);
  // No table names the default binary, so its first byte keeps the erased value 0xFF.
  EXPECT_EQ(*at(0xFFD40000), 0xFF);
}

TEST(EvTablesTest, TheManagementProcessorTableSetsItsBehaviour) {
  const Scenario busy = parseScenario("[management_processor]\nbusy_polls = 7\nev_store_busy = true\n", "mp.toml");
  EXPECT_EQ(busy.server.managementProcessor.busyPolls, 7u);
  EXPECT_FALSE(busy.server.managementProcessor.neverFree);
  EXPECT_TRUE(busy.server.managementProcessor.evStoreBusy);
  // Parsed separately because never_free together with a nonzero busy_polls is refused, as
  // BusyAndNeverFree below checks.
  const Scenario stuck = parseScenario("[management_processor]\nnever_free = true\n", "mp.toml");
  EXPECT_TRUE(stuck.server.managementProcessor.neverFree);
}

TEST(EvTablesTest, TheDefaultServerHasAnEmptyEvAreaAndItsDefaultEvsInTheDefaultBinary) {
  const Scenario scenario = defaultScenario();
  const auto& nvram = scenario.server.nvram;
  EXPECT_TRUE(std::all_of(nvram.begin() + 0x1000, nvram.begin() + 0x10000, [](uint8_t byte) { return byte == 0; }))
      << "the EV area holds nothing, not even a checksum word";
  // The OR is zero exactly when all four bytes of the size are zero.
  EXPECT_EQ(nvram[0x14] | nvram[0x15] | nvram[0x16] | nvram[0x17], 0) << "no area size";

  const std::vector<uint8_t> area(scenario.server.flash.begin() + (0xFFD40000 - kFlashBase),
                                  scenario.server.flash.begin() + (0xFFD90000 - kFlashBase));
  const std::vector<FoundImage> images = findDefaultImages(area);
  const auto ev =
      std::find_if(images.begin(), images.end(), [](const FoundImage& image) { return image.signature == "$EVS"; });
  // Must be fatal: ev is dereferenced next, which is undefined for the end iterator.
  ASSERT_NE(ev, images.end());
  std::vector<std::string> names;
  for (const EvEntry& entry : ev->evs) names.push_back(entry.name);
  // The vectors are compared in order, so reordering the default EVs fails here too.
  EXPECT_EQ(names, (std::vector<std::string>{"XJHATA", "XJTUDF", "XJZTUS", "XJSBKT", "XJHDTR", "XJHDBG"}));
}

class BadEvTableTest : public ::testing::TestWithParam<BadTable> {};

TEST_P(BadEvTableTest, IsRefusedWithOneLine) {
  expectRefused(GetParam());
}

// StoreTooFull needs 1 + 1 + 2 + 11 = 15 of 16 bytes, leaving too little for the checksum word.
// StoreNameOf255 passes the table's limit of 255 and is then refused by the store's own limit of
// 254. The names become test names, so they must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Errors, BadEvTableTest,
    ::testing::Values(
        BadTable{"StoreSizeTooSmall", "[ev_store]\nsize = 0xF\n",
                 "bad.toml: 'ev_store.size' must be an integer from 0x10 to 0xF000"},
        BadTable{"StoreSizeTooLarge", "[ev_store]\nsize = 0xF001\n",
                 "bad.toml: 'ev_store.size' must be an integer from 0x10 to 0xF000"},
        BadTable{"StoreTooFull",
                 "[ev_store]\nsize = 0x10\n[[ev_store.ev]]\nname = \"A\"\nbytes = [1,2,3,4,5,6,7,8,9,10,11]\n",
                 "bad.toml: 'ev_store': the EVs do not fit in an EV area of 16 bytes"},
        BadTable{"EvWithoutName", "[ev_store]\n[[ev_store.ev]]\nbytes = [1]\n",
                 "bad.toml: 'ev_store.ev[0]' needs 'name'"},
        BadTable{"EvWithoutValue", "[ev_store]\n[[ev_store.ev]]\nname = \"A\"\n",
                 "bad.toml: 'ev_store.ev[0]' needs 'bytes' or 'text'"},
        BadTable{"EmptyName", "[ev_store]\n[[ev_store.ev]]\nname = \"\"\nbytes = [1]\n",
                 "bad.toml: 'ev_store.ev[0].name' must be 1 to 255 characters"},
        BadTable{"StoreNameOf255",
                 "[ev_store]\n[[ev_store.ev]]\nname = \"" + std::string(255, 'N') + "\"\nbytes = [1]\n",
                 "bad.toml: 'ev_store': an EV name must be 1 to 254 characters, not 255"},
        BadTable{"UnknownArea", "[[default_ev_image]]\narea = \"rom\"\n",
                 "bad.toml: 'default_ev_image[0].area' must be \"built_in\", \"default_binary\" or \"user_defaults\""},
        BadTable{"ImagePastItsArea", "[[default_ev_image]]\noffset = 0xEFFE\n",
                 "bad.toml: 'default_ev_image[0]' runs past the end of its area"},
        BadTable{"BusyAndNeverFree", "[management_processor]\nbusy_polls = 3\nnever_free = true\n",
                 "bad.toml: 'management_processor.busy_polls' must be 0 when 'never_free' is true"},
        BadTable{"UnknownProcessorKey", "[management_processor]\nbusy = 3\n",
                 "bad.toml: unknown key 'management_processor.busy'"}),
    [](const auto& testCase) { return testCase.param.name; });

}  // namespace
}  // namespace tvx::sim
