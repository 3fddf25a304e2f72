// [asic]: the reset causes; [asic.function.N]: the I/O decode width and
// 64-bit memory BARs; and the one-line errors for what such hardware
// cannot be.
#include <gtest/gtest.h>

#include "sim/boot/Scenario.h"

namespace tvx::sim {
namespace {

// Feeds short TOML texts to parseScenario and compares either the resulting ASIC settings or the
// text of the ScenarioError with fixed values. The first two tests follow accepted texts into
// scenario.server.asic, including settings the text leaves out. The last test walks a table of
// refused texts. The tests share no state.
TEST(AsicTable, IoDecodeAndSixtyFourBitBarsAreRead) {
  const Scenario scenario = parseScenario(
      "[asic.function.4]\n"
      "io_decode = 32\n"
      "[asic.function.3]\n"
      "bars = [{ index = 2, kind = \"memory\", size = 0x100000, flags = 0xC }]\n",
      "asic.toml");
  const auto& functions = scenario.server.asic.functions;
  EXPECT_EQ(functions[4].ioDecodeBits, 32);
  EXPECT_EQ(functions[0].ioDecodeBits, 16) << "the ASIC as manufactured decodes 16 bits";
  EXPECT_EQ(functions[3].bars[2].flags, 0xC);
  // Flags 0xC include 0x4, which makes BAR 2 a 64-bit BAR. Its upper half occupies slot 3, so that
  // slot must stay without a kind.
  EXPECT_EQ(functions[3].bars[3].kind, BarLayout::Kind::None);
}

TEST(AsicTable, ResetCausesSetTheLatchedWordAndTheSouthBridgeBit) {
  const Scenario scenario = parseScenario(
      "[asic]\nreset_sequence = 0x01\nreset_cause = 0x0002\nasr_status = 0x0208\nsouthbridge_warm_reset = true\n",
      "asic.toml");
  // 0x0002 | 0x0208 = 0x020A: the two keys are combined, so neither may overwrite the other.
  EXPECT_EQ(scenario.server.asic.resetCause, 0x020A) << "the ASR bits join the same word";
  EXPECT_TRUE(scenario.server.asic.southBridgeWarmReset);
  EXPECT_EQ(scenario.server.asic.resetSequence, 0x01);

  const Scenario asrOnly = parseScenario("[asic]\nasr_status = 0x0004\n", "asic.toml");
  EXPECT_EQ(asrOnly.server.asic.resetCause, 0x0004);
  EXPECT_FALSE(asrOnly.server.asic.southBridgeWarmReset);
}

TEST(AsicTable, HardwareThatCannotBeIsRefusedOnOneLine) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Most values sit just past a limit: 0x10000 is one above 0xFFFF, and BAR 5 is the last BAR.
  // 0x0002 is refused here although reset_cause accepts it above.
  const Case cases[] = {
      {"[asic.function.0]\nio_decode = 24\n", "asic.toml: 'asic.function.0.io_decode' must be 16 or 32"},
      {"[asic.function.3]\nbars = [{ index = 5, kind = \"memory\", size = 0x1000, flags = 0x4 }]\n",
       "asic.toml: 'asic.function.3.bars': BAR 5 cannot be a 64-bit memory BAR, no BAR follows it for the upper "
       "half"},
      {"[asic.function.1]\nbars = [{ index = 1, kind = \"memory\", size = 0x4000, flags = 0x4 }]\n",
       "asic.toml: 'asic.function.1.bars': BAR 2 is the upper half of 64-bit BAR 1 and cannot be a BAR of its own"},
      {"[asic]\nasr_status = 0x0002\n",
       "asic.toml: 'asic.asr_status' holds only ASR bits: 0x0004 (software ASR), 0x0008, 0x0010, 0x0020 or 0x0200 "
       "(timeout)"},
      {"[asic]\nreset_cause = 0x10000\n", "asic.toml: 'asic.reset_cause' must be an integer from 0 to 0xFFFF"},
      {"[asic]\nsouthbridge_warm_reset = 1\n", "asic.toml: 'asic.southbridge_warm_reset' must be true or false"},
  };
  for (const Case& c : cases) {
    try {
      parseScenario(c.text, "asic.toml");
      // Reached when parsing returns normally; the failure is not fatal, so the remaining cases
      // still run.
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const ScenarioError& error) {
      EXPECT_EQ(std::string(error.what()), c.error);
    }
  }
}

}  // namespace
}  // namespace tvx::sim
