// IopPostStatus: which reset it reports, how NVRAM byte 0x49 records it,
// the reset-cause word copied before it is cleared (and read back by the
// ASR check), a byte that cannot be read left alone; and the cause a boot
// reports.
#include "tests/firmware/Init/TvxInitPeim/NvramCfgFixture.h"
#include "tests/firmware/support/ScriptedFn0Nvram.h"

#include <Init/TvxInitPeim/Fn0.h>
#include <Init/TvxInitPeim/SequenceSteps.h>

namespace tvx::test {
namespace {

// The accesses to the reset-cause registers (window 0x73-0x77), in order.
std::vector<WindowAccess> resetCauseAccesses(const AccessRecorder& recorder) {
  std::vector<WindowAccess> accesses = windowAccesses(recorder);
  std::erase_if(accesses, [](const WindowAccess& access) { return access.reg < 0x73 || access.reg > 0x77; });
  return accesses;
}

struct ResetCase {
  const char* name;
  uint16_t word;         // the reset-cause word the ASIC latched
  uint8_t status73;      // window register 0x73
  uint8_t recordBefore;  // NVRAM byte 0x49
  const char* message;
  uint8_t recordAfter;
};

class ResetCauseTest : public NvramCfgTest, public ::testing::WithParamInterface<ResetCase> {};

TEST_P(ResetCauseTest, ReportsTheCauseRecordsItAndLeavesTheWordInTheCopy) {
  const ResetCase& c = GetParam();
  scenario.server.asic.resetCause = c.word;
  start();  // a later pass, which reports no cause and so keeps the word
  server().setFn0IoRegister(0x73, c.status73);
  server().nvram()[0x49] = c.recordBefore;
  AccessRecorder recorder;
  observe(recorder);

  UINT16 Returned = 0xFFFF;
  const CallOutput output = run([&] { Returned = IopPostStatus(&gTvxFn0Ppi, &gTvxFn0NvramPpi); });

  session().machine().removeObserver(recorder);
  EXPECT_EQ(Returned, c.word);
  EXPECT_EQ(output.log, (std::vector<std::string>{"IopPostStatus", c.message, "CheckAsrReset"}));
  EXPECT_TRUE(output.asserts.empty());
  EXPECT_EQ(server().nvram()[0x49], c.recordAfter);
  EXPECT_EQ(server().asic().resetCause().cause(), 0u) << "0x74 reads 0 afterwards";
  EXPECT_EQ(server().asic().resetCause().copy(), c.word) << "0x76 holds the former word";

  // Copied before it is cleared; the south bridge asked only without a
  // word; the ASR check reads the copy.
  std::vector<WindowAccess> expected = {{0x74, 2, c.word, false}, {0x76, 2, c.word, true}, {0x74, 2, 0, true}};
  if (c.word == 0) expected.push_back({0x73, 1, c.status73, false});
  expected.push_back({0x76, 2, c.word, false});
  EXPECT_EQ(resetCauseAccesses(recorder), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Causes, ResetCauseTest,
    ::testing::Values(ResetCase{"QelWarmAddsItsBit", 0x0002, 0x01, 0x31,
                                "IopPostStatus: Qel initiated warm reset has occurred", 0x35},
                      ResetCase{"QelColdClearsTheRecord", 0x0001, 0x01, 0x35,
                                "IopPostStatus: Qel initiated cold reset has occurred", 0x00},
                      ResetCase{"QelColdWhateverTheSouthBridgeSays", 0x0001, 0x80, 0x04,
                                "IopPostStatus: Qel initiated cold reset has occurred", 0x00},
                      ResetCase{"SouthBridgeWarm", 0x0000, 0x80, 0x01,
                                "IopPostStatus: SouthBridge initiated warm reset has occurred", 0x05},
                      ResetCase{"SouthBridgeColdBelowBitSeven", 0x0000, 0x7F, 0x04,
                                "IopPostStatus: SouthBridge initiated cold reset has occurred", 0x00}),
    CaseName());

using UnreadableRecordTest = NvramCfgTest;

TEST_F(UnreadableRecordTest, IsNotWrittenBack) {
  scenario.server.asic.resetCause = 0x000A;  // warm, and an ASR timeout
  start();
  ScriptedFn0Nvram nvram;
  nvram.failingReads = {0x35, 0x49};

  UINT16 Returned = 0;
  const CallOutput output = run([&] { Returned = IopPostStatus(&gTvxFn0Ppi, nvram.ppi()); });

  EXPECT_EQ(Returned, 0x000A);
  EXPECT_TRUE(nvram.writes.empty()) << "neither the reset record nor the ASR status byte is made up";
  EXPECT_EQ(output.asserts, (std::vector<std::string>{"!EFI_ERROR (Status)", "!EFI_ERROR (Status)"}));
  EXPECT_EQ(server().asic().resetCause().copy(), 0x000Au) << "the report goes on";
  EXPECT_NE(std::find(output.log.begin(), output.log.end(), "CheckAsrReset: ASR timeout has occurred!"),
            output.log.end());
}

struct BootCause {
  const char* name;
  uint8_t resetSequence;
  uint16_t word;
  bool southBridgeWarm;
  const char* reported;  // null: no cause reported
};

class ResetCauseBootTest : public ModuleTest, public ::testing::WithParamInterface<BootCause> {};

TEST_P(ResetCauseBootTest, TheReportNamesTheCauseTheModuleRecorded) {
  const BootCause& c = GetParam();
  scenario.server.asic.resetSequence = c.resetSequence;
  scenario.server.asic.resetCause = c.word;
  scenario.server.asic.southBridgeWarmReset = c.southBridgeWarm;
  const sim::BootRecord record = boot();
  ASSERT_EQ(record.status, 0u);
  if (c.reported == nullptr) {
    EXPECT_FALSE(record.resetCause.has_value());
    EXPECT_EQ(server().asic().resetCause().cause(), c.word) << "a later pass leaves the cause for the first";
    return;
  }
  ASSERT_TRUE(record.resetCause.has_value());
  EXPECT_EQ(record.resetCause->name, c.reported);
  EXPECT_EQ(record.resetCause->word, c.word);
  EXPECT_EQ(server().asic().resetCause().cause(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Boots, ResetCauseBootTest,
                         ::testing::Values(BootCause{"SouthBridgeCold", 0x00, 0x0000, false, "southbridge-cold"},
                                           BootCause{"SouthBridgeWarm", 0x00, 0x0000, true, "southbridge-warm"},
                                           BootCause{"QelWarm", 0x00, 0x0002, true, "qel-warm"},
                                           BootCause{"QelColdAfterAnAsrTimeout", 0x00, 0x0009, false, "qel-cold"},
                                           BootCause{"LaterPassReportsNone", 0x01, 0x0002, false, nullptr}),
                         CaseName());

using AsrBootTest = ModuleTest;

TEST_F(AsrBootTest, ATimeoutIsRecordedByTheBootThatFollowsIt) {
  scenario.server.asic.resetCause = 0x0201;  // the management processor's cold reset after a timeout
  server().nvram()[0x35] = 0x4C;             // bits 2 and 3 from an earlier boot, bit 6 someone else's
  const sim::BootRecord record = boot();
  EXPECT_TRUE(logHas(record, "CheckAsrReset: ASR timeout has occurred!"));
  EXPECT_EQ(server().nvram()[0x35], 0x41);
}

}  // namespace
}  // namespace tvx::test
