// CheckAsrReset: the ASR status byte's bits cleared and set, the ASR
// status word's precedence (software ASR over timeouts), the diagnostics
// bit, and the ASR timer's register sequence on every call.
#include "tests/firmware/Init/TvxInitPeim/NvramCfgFixture.h"

#include <Init/TvxInitPeim/Fn0.h>
#include <Init/TvxInitPeim/SequenceSteps.h>

namespace tvx::test {
namespace {

// One run of CheckAsrReset: the state set up before the call, then the expected return value,
// NVRAM byte and log message.
struct AsrCase {
  const char* name;
  uint8_t byteBefore;  // NVRAM byte 0x35
  uint16_t word;       // the ASR status word in window register 0x76
  bool recorded;
  uint8_t byteAfter;
  const char* message;
};

class AsrTest : public NvramCfgTest, public ::testing::WithParamInterface<AsrCase> {};

TEST_P(AsrTest, RecordsOnlyATimeoutAndServicesTheTimerEveryTime) {
  const AsrCase& c = GetParam();
  start();
  server().nvram()[0x275] = 10;  // verbose messages pass
  server().nvram()[0x35] = c.byteBefore;
  // The word goes in low byte first, so that a 2-byte read at 0x76 returns it whole.
  server().asic().fn0Window().writeByte(0x76, uint8_t(c.word));
  server().asic().fn0Window().writeByte(0x77, uint8_t(c.word >> 8));
  AccessRecorder recorder;
  // Observing starts only after the set-up writes. The recorder is a local object, so it has to be
  // removed again before the test returns.
  observe(recorder);

  // 2 is neither TRUE nor FALSE, so the check below fails if no result is stored.
  BOOLEAN Recorded = 2;
  const CallOutput output = run([&] { Recorded = CheckAsrReset(&gTvxFn0Ppi, &gTvxFn0NvramPpi); });

  session().machine().removeObserver(recorder);
  EXPECT_EQ(Recorded, c.recorded ? TRUE : FALSE);
  EXPECT_EQ(server().nvram()[0x35], c.byteAfter);
  EXPECT_EQ(output.log, (std::vector<std::string>{"CheckAsrReset", c.message}));
  EXPECT_TRUE(output.asserts.empty());

  std::vector<WindowAccess> timer;
  for (const WindowAccess& access : windowAccesses(recorder)) {
    // Other window registers are left out, so the comparison fixes the order of accesses among
    // these four only.
    if (access.reg == 0x58 || access.reg == 0x5B || access.reg == 0x5D || access.reg == 0x76) timer.push_back(access);
  }
  // The timer sequence does not depend on the case: two writes to 0x5B, three reads of 0x58 that
  // give 0, then one write each to 0x5B and 0x5D.
  std::vector<WindowAccess> expected = {{0x5B, 1, 0xE2, true}, {0x5B, 1, 0xD2, true}, {0x58, 1, 0, false},
                                        {0x58, 1, 0, false},   {0x58, 1, 0, false},   {0x5B, 1, 0x38, true},
                                        {0x5D, 1, 0x00, true}};
  const bool diagnostics = (c.byteBefore & 0x10) != 0;
  // The status word is read last, in one 2-byte access. With the diagnostics bit set it must not
  // be read at all.
  if (!diagnostics) expected.push_back({0x76, 2, c.word, false});
  EXPECT_EQ(timer, expected);
}

constexpr const char* kTimeout = "CheckAsrReset: ASR timeout has occurred!";
constexpr const char* kDiagnostics = "CheckAsrReset: Diags bit set.  Ignoring ASR status";
constexpr const char* kSoftware = "CheckAsrReset: Sofware ASR";
constexpr const char* kNone = "CheckAsrReset: Not an ASR timeout!";

// Bits 0x0D of the byte are cleared on every path, and a timeout then sets bit 0: 0x2D becomes
// 0x20, then 0x21. On the diagnostics path 0xFF becomes 0xF2, with bit 0 left clear. Bit 2 of the
// word marks a software ASR and wins over timeout bits, so 0x000C, which also has bit 3 set, is
// not recorded.
INSTANTIATE_TEST_SUITE_P(Words, AsrTest,
                         ::testing::Values(AsrCase{"TimeoutKeepsTheOtherBits", 0x2D, 0x0008, true, 0x21, kTimeout},
                                           AsrCase{"TimeoutBitFour", 0x00, 0x0010, true, 0x01, kTimeout},
                                           AsrCase{"TimeoutBitFive", 0x00, 0x0020, true, 0x01, kTimeout},
                                           AsrCase{"TimeoutBitNine", 0x00, 0x0200, true, 0x01, kTimeout},
                                           AsrCase{"AllOnesIsTheDiagnosticsPath", 0xFF, 0x0008, false, 0xF2,
                                                   kDiagnostics},
                                           AsrCase{"DiagnosticsIgnoreTheWord", 0x10, 0x0008, false, 0x10, kDiagnostics},
                                           AsrCase{"SoftwareAsr", 0x00, 0x0204, false, 0x00, kSoftware},
                                           AsrCase{"SoftwareAsrOutranksATimeout", 0x01, 0x000C, false, 0x00, kSoftware},
                                           AsrCase{"NoWord", 0x0D, 0x0000, false, 0x00, kNone},
                                           AsrCase{"AColdResetIsNoAsr", 0x00, 0x0001, false, 0x00, kNone}),
                         CaseName());

}  // namespace
}  // namespace tvx::test
