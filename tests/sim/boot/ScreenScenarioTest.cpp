// The scenario data behind the screen: the [vga] table, UTF-16 string PCDs
// (what the PCD PPI hands the module), and the default server's header data.
#include <gtest/gtest.h>

#include "sim/boot/BootSession.h"
#include "sim/boot/Scenario.h"
#include "sim/common/GuidText.h"

namespace tvx::sim {
namespace {

// Checks the scenario data behind the screen at two points: as parseScenario stores it, and as a
// BootSession built on the scenario hands it out through its PCD interface. A PCD of type UTF16
// becomes a buffer of little-endian 16-bit units with a closing NUL, and both its bytes and its
// reported size are compared. A small suite holds the errors for bad [vga] keys and PCD values.
TEST(ScreenScenarioTest, VgaAndUtf16PcdsAreRead) {
  const Scenario scenario = parseScenario(R"(
[vga]
cold_reset_mask_reads = 4
[[pcd]]
space = "settings"
token = 0x90000000
type = "UTF16"
value = "Ä €𝄞"
)",
                                          "screen.toml");
  EXPECT_EQ(scenario.server.vga.coldResetMaskReads, 4u);
  ASSERT_EQ(scenario.pcds.size(), 1u);
  EXPECT_EQ(scenario.pcds[0].type, PcdType::Pointer);
  // U+00C4, a space, U+20AC and U+1D11E as a surrogate pair, then the NUL.
  const std::vector<uint8_t> expected = {0xC4, 0x00, 0x20, 0x00, 0xAC, 0x20, 0x34, 0xD8, 0x1E, 0xDD, 0x00, 0x00};
  // The last character lies beyond 16 bits: 0x1D11E less 0x10000 is 0xD11E, whose upper ten bits
  // give 0xD834 and lower ten 0xDD1E, each stored low byte first.
  EXPECT_EQ(scenario.pcds[0].bytes, expected);
}

TEST(ScreenScenarioTest, TheModuleGetsTheStringThroughThePcdPpi) {
  const Scenario scenario = parseScenario(
      "[[pcd]]\nspace = \"mde-module\"\ntoken = 0x00010050\ntype = \"UTF16\"\nvalue = \"Vantor\"\n", "vendor.toml");
  BootSession session(scenario);
  // The scenario names this space "mde-module", while the module asks by GUID, so the lookup works
  // only if both mean the same space.
  const EFI_GUID space = *parseGuid("A1AFF049-FDEB-442A-B320-13AB4CB72BBC");
  const auto* text = static_cast<const char16_t*>(session.pcds().getPointer(&space, 0x00010050));
  // Fatal, because building a string from a null pointer is undefined.
  ASSERT_NE(text, nullptr);
  // The string is read up to its NUL, so this also relies on the terminator being stored.
  EXPECT_EQ(std::u16string(text), u"Vantor");
  // The size is in bytes and includes the NUL: six letters and the NUL are 7 units of 2 bytes, or
  // 14.
  EXPECT_EQ(session.pcds().getSize(&space, 0x00010050), 14u);
}

TEST(ScreenScenarioTest, TheDefaultServerHoldsWhatTheHeaderShows) {
  const Scenario scenario = defaultScenario();
  EXPECT_EQ(scenario.server.vga.coldResetMaskReads, 0u);
  EXPECT_EQ(scenario.server.managementProcessor.ipIndicator, 2);  // both addresses
  // Looks a PCD up by token alone, ignoring its space, and returns end() if there is none; hence
  // the fatal checks before the result is dereferenced.
  const auto find = [&](uint64_t token) {
    return std::find_if(scenario.pcds.begin(), scenario.pcds.end(),
                        [token](const PcdDefinition& pcd) { return pcd.token == token; });
  };
  ASSERT_NE(find(0x00010050), scenario.pcds.end());
  ASSERT_NE(find(0x90000000), scenario.pcds.end());
  ASSERT_NE(find(0x11000003), scenario.pcds.end());
  EXPECT_EQ(find(0x11000003)->value, 1u);  // the copyright line is on
}

struct BadScreenScenario {
  const char* name;
  const char* text;
  const char* message;
};

// Test listings name a case by its name.
void PrintTo(const BadScreenScenario& c, std::ostream* out) {
  *out << c.name;
}

class BadScreenScenarioTest : public ::testing::TestWithParam<BadScreenScenario> {};

TEST_P(BadScreenScenarioTest, IsRefusedWithOneLine) {
  try {
    parseScenario(GetParam().text, "bad.toml");
    // Reached only if the text was accepted, which fails the case.
    FAIL() << "accepted";
  } catch (const ScenarioError& error) {
    EXPECT_EQ(std::string(error.what()), GetParam().message);
  }
}

// A UTF16 entry must have a value, unlike a numeric one, which may leave it out. A missing value
// and one of the wrong type give different messages, so each has its own case.
INSTANTIATE_TEST_SUITE_P(
    Errors, BadScreenScenarioTest,
    ::testing::Values(
        BadScreenScenario{"UnknownVgaKey", "[vga]\nmask = 1\n", "bad.toml: unknown key 'vga.mask'"},
        BadScreenScenario{"NegativeReads", "[vga]\ncold_reset_mask_reads = -1\n",
                          "bad.toml: 'vga.cold_reset_mask_reads' must be an integer from 0 to 0xFFFFFFFF"},
        BadScreenScenario{"Utf16WithoutAString", "[[pcd]]\nspace = \"asic\"\ntoken = 1\ntype = \"UTF16\"\nvalue = 5\n",
                          "bad.toml: 'pcd[0].value' must be a string"},
        BadScreenScenario{"Utf16WithoutAValue", "[[pcd]]\nspace = \"asic\"\ntoken = 1\ntype = \"UTF16\"\n",
                          "bad.toml: 'pcd[0].value' must be a string for type UTF16"},
        BadScreenScenario{"UnknownType", "[[pcd]]\nspace = \"asic\"\ntoken = 1\ntype = \"CHAR8\"\n",
                          "bad.toml: 'pcd[0].type' must be UINT8, UINT16, UINT32, UINT64, BOOLEAN or UTF16"}),
    [](const ::testing::TestParamInfo<BadScreenScenario>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace tvx::sim
