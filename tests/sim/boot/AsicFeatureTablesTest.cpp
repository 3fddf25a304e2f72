// The scenario tables of the ASIC's features and the flash's default
// NVRAM images: [scan_chain], [gpi], [region_protection],
// [[default_nvram_image]].
#include <gtest/gtest.h>

#include "sim/boot/Scenario.h"
#include "tests/sim/boot/support/BadTable.h"

namespace tvx::sim {
namespace {

// Copies size bytes out of the scenario's flash image. The address is a memory address, so
// kFlashBase is taken off to get an index: kFlashBase + 0x20 reads from byte 0x20. The whole range
// must lie inside the flash, because plain iterator arithmetic does no bounds check.
std::vector<uint8_t> flashAt(const Scenario& scenario, uint64_t address, std::size_t size) {
  auto first = scenario.server.flash.begin() + static_cast<std::ptrdiff_t>(address - kFlashBase);
  return {first, first + static_cast<std::ptrdiff_t>(size)};
}

TEST(AsicFeatureTablesTest, TablesSetTheChainInputsProtectionAndImages) {
  // The second image leaves out offset and entry, so the last expectation covers the defaults:
  // offset 0 and an image with no entries.
  const Scenario scenario = parseScenario(R"(
[scan_chain]
bytes = [0x41, 0x08]
ready_after_us = 2500
[gpi]
levels = [0xF0, 0x0F]
[region_protection]
frozen = true
descriptors = [0x62810140, 0x60410100]
[[default_nvram_image]]
area = "default_binary"
offset = 0x20
entry = [{offset = 0x275, bytes = [0x02]}, {offset = 0x1234, text = "AB"}]
[[default_nvram_image]]
area = "user_defaults"
)",
                                          "tables.toml");
  EXPECT_EQ(scenario.server.asic.scanChain.bytes, (std::vector<uint8_t>{0x41, 0x08}));
  EXPECT_EQ(scenario.server.asic.scanChain.readyAfterMicroseconds, 2500u);
  // The table gives two of the eight bytes; the six it leaves out must be 0.
  EXPECT_EQ(scenario.server.asic.gpiLevels, (std::array<uint8_t, 8>{0xF0, 0x0F, 0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(scenario.server.asic.protection.frozen);
  // The descriptors stay in the order of the table, region 2 ahead of region 0, and are not sorted
  // by region.
  EXPECT_EQ(scenario.server.asic.protection.descriptors, (std::vector<uint32_t>{0x62810140, 0x60410100}));

  // "$NVH", two entries: 0x275 one byte, 0x1234 two bytes.
  const std::vector<uint8_t> image = {'$', 'N', 'V', 'H', 2, 0, 0x75, 0x02, 1, 0x02, 0x34, 0x12, 2, 'A', 'B'};
  // The area starts at 0xFFD40000 and the table's offset adds 0x20. The count and each entry's
  // offset are two bytes, low byte first, so 0x275 is stored as 0x75, 0x02; a length byte and the
  // data follow.
  EXPECT_EQ(flashAt(scenario, 0xFFD40020, image.size()), image);
  EXPECT_EQ(flashAt(scenario, 0xFFD40000, 1), std::vector<uint8_t>{0xFF}) << "before the image stays erased";
  // The user area: its present flag, then an empty image.
  EXPECT_EQ(flashAt(scenario, 0xFFDA0000, 7), (std::vector<uint8_t>{1, '$', 'N', 'V', 'H', 0, 0}));
}

// A chain of 257 bytes, one more than the index can name.
std::string longChain() {
  std::string text = "[scan_chain]\nbytes = [0";
  // The text already holds one 0, so counting from 1 adds 256 more and makes 257.
  for (int i = 1; i < 257; ++i) text += ", 0";
  return text + "]\n";
}

class BadAsicFeatureTableTest : public ::testing::TestWithParam<BadTable> {};

TEST_P(BadAsicFeatureTableTest, IsRefusedWithOneLine) {
  expectRefused(GetParam());
}

// Each name becomes part of a test name, so it must be unique and hold only letters, digits and
// underscores. The region is in the low bits of a descriptor's top byte: 0x05400000 names region
// 5, while 0x60410100 and 0x00400000 both name region 0. In ImageTooLargeForItsArea there are no
// entries, yet the six bytes of an empty image placed at 0xEFFC reach 0xF002, past the area's end.
// The entry limits match the stored fields: two bytes of offset, one byte of length.
INSTANTIATE_TEST_SUITE_P(
    Errors, BadAsicFeatureTableTest,
    ::testing::Values(
        BadTable{"ChainByteTooLarge", "[scan_chain]\nbytes = [0x100]\n",
                 "bad.toml: 'scan_chain.bytes[0]' must be an integer from 0 to 0xFF"},
        BadTable{"ChainTooLong", longChain(), "bad.toml: 'scan_chain.bytes' holds at most 256 bytes (indexes 0-0xFF)"},
        BadTable{"TooManyGpiBytes", "[gpi]\nlevels = [0, 0, 0, 0, 0, 0, 0, 0, 0]\n",
                 "bad.toml: 'gpi.levels' holds at most 8 bytes (inputs 0-63)"},
        BadTable{"DescriptorWithoutARegion", "[region_protection]\ndescriptors = [0x05400000]\n",
                 "bad.toml: 'region_protection.descriptors[0]' names region 5; the ASIC has regions 0-3"},
        BadTable{"RegionTwice", "[region_protection]\ndescriptors = [0x60410100, 0x00400000]\n",
                 "bad.toml: 'region_protection.descriptors[1]' names region 0 a second time"},
        BadTable{"UnknownArea", "[[default_nvram_image]]\narea = \"rom\"\n",
                 "bad.toml: 'default_nvram_image[0].area' must be \"built_in\", \"default_binary\" or "
                 "\"user_defaults\""},
        BadTable{"ImageTooLargeForItsArea", "[[default_nvram_image]]\narea = \"built_in\"\noffset = 0xEFFC\n",
                 "bad.toml: 'default_nvram_image[0]' runs past the end of its area"},
        BadTable{"EntryPastSixtyFourKilobytes", "[[default_nvram_image]]\nentry = [{offset = 0x10000, bytes = [1]}]\n",
                 "bad.toml: 'default_nvram_image[0].entry[0].offset' must be an integer from 0 to 0xFFFF"},
        BadTable{"EntryWithoutOffset", "[[default_nvram_image]]\nentry = [{bytes = [1]}]\n",
                 "bad.toml: 'default_nvram_image[0].entry[0]' needs 'offset'"},
        BadTable{"EmptyEntry", "[[default_nvram_image]]\nentry = [{offset = 1, bytes = []}]\n",
                 "bad.toml: 'default_nvram_image[0].entry[0]' must hold 1 to 255 bytes"}),
    [](const ::testing::TestParamInfo<BadTable>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace tvx::sim
