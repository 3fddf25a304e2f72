// The feature controls: the general-purpose inputs' set-up writes, the
// erase-defaults request consumed into "XJTUDF" (and kept when the EV
// store refuses it), the UHCI and SNA settings clearing only their enable
// bit; and both settings in a boot.
#include "tests/firmware/Init/TvxInitPeim/NvramCfgFixture.h"
#include "tests/firmware/support/ScriptedFn0Nvram.h"

#include <Init/TvxInitPeim/Fn0.h>
#include <Init/TvxInitPeim/SequenceSteps.h>

namespace tvx::test {
namespace {

// Runs the feature-control routines one at a time on a simulated server and compares the log,
// asserts, registers and stored bytes they leave behind. A test calls start() first, plants a
// register value or a setting, then calls one routine through run(), which hands back its log and
// asserts. The parameterized suites send a table of cases through one body, so a new condition is
// a new row. The last test plants its settings in the scenario before a full boot instead, which
// shows that the boot sequence reaches both routines and that they read the stored settings there.
class FeatureControlsTest : public NvramCfgTest {
 protected:
  sim::AsicRegisterWindow& window() { return server().asic().fn0Window(); }

  // EV `name` through the module's own EV code; nullopt when it is absent.
  std::optional<std::vector<uint8_t>> ev(std::string name) {
    std::vector<uint8_t> value(64);
    // Size goes in as the buffer's capacity and comes back as the value's length: for a one-byte
    // EV 64 becomes 1, and the resize below cuts the vector to match.
    UINTN Size = value.size();
    EFI_STATUS Status = EFI_SUCCESS;
    call([&] { Status = gTvxEvAccessPpi.EvGet(&gTvxEvAccessPpi, name.data(), &Size, value.data()); });
    // Absence is an answer here, not a failure. Other errors are reported with EXPECT, because
    // GoogleTest's ASSERT macros cannot be used in a function that returns a value.
    if (Status == EFI_NOT_FOUND) return std::nullopt;
    EXPECT_EQ(Status, EFI_SUCCESS) << name;
    value.resize(Size);
    return value;
  }
  void setEv(std::string name, std::vector<uint8_t> value) {
    UINTN Size = value.size();
    // Starts as an error, so the success asserted below can only have come from EvSet.
    EFI_STATUS Status = EFI_DEVICE_ERROR;
    call([&] { Status = gTvxEvAccessPpi.EvSet(&gTvxEvAccessPpi, name.data(), &Size, value.data()); });
    ASSERT_EQ(Status, EFI_SUCCESS) << name;
  }
};

TEST_F(FeatureControlsTest, GpiInitDisablesEveryInputAndFillsTheOtherRegistersWithOnes) {
  start();
  // Dirties the first and last byte of both enable registers, so the zeros found later must come
  // from the routine's own writes.
  for (uint16_t reg : {0x44, 0x47, 0x64, 0x67}) window().writeByte(reg, 0x5A);
  AccessRecorder recorder;
  observe(recorder);

  const CallOutput output = run([] { TarvexGpiInit(&gTvxFn0Ppi); });

  // Detached before the checks, so nothing the test does from here on can join the recorded
  // accesses.
  session().machine().removeObserver(recorder);
  EXPECT_EQ(output.log, std::vector<std::string>{"TarvexGpiInit"});
  // The comparison covers order and count as well as values: both enable registers are zeroed
  // before the all-ones writes, and an additional read or a narrower write would fail it.
  const std::vector<WindowAccess> expected = {
      {0x44, 4, 0, true}, {0x64, 4, 0, true}, {0x48, 4, 0xFFFFFFFF, true}, {0x68, 4, 0xFFFFFFFF, true}};
  EXPECT_EQ(windowAccesses(recorder), expected);
  for (unsigned input = 0; input < 64; ++input) EXPECT_FALSE(server().asic().gpi().enabled(input)) << input;
  for (uint16_t reg = 0x48; reg < 0x4C; ++reg) EXPECT_EQ(window().readByte(reg), 0xFFu) << std::hex << reg;
  for (uint16_t reg = 0x68; reg < 0x6C; ++reg) EXPECT_EQ(window().readByte(reg), 0xFFu) << std::hex << reg;
}

// One starting state and what must be left of it. The flag starts at 0x05, so 0x05 in flagAfter
// means untouched and 0x02 means replaced.
struct EraseCase {
  const char* name;
  uint8_t request;  // byte 6 of the paged store
  bool storeBusy;   // the EV store refuses writes
  uint8_t requestAfter;
  uint8_t flagAfter;  // "XJTUDF", which held 0x05
  std::vector<std::string> log;
};

class EraseDefaultsTest : public FeatureControlsTest, public ::testing::WithParamInterface<EraseCase> {};

// The flag has to be stored before the request byte is cleared. If the store refuses the flag,
// byte 6 stays 1 and the request is not lost.
TEST_P(EraseDefaultsTest, ARequestBecomesTheFlagOnlyOnceItIsStored) {
  const EraseCase& c = GetParam();
  start();
  // Stored before the busy bit goes on, since setEv writes to the same store and would be refused
  // too.
  setEv("XJTUDF", {0x05});
  server().nvram()[6] = c.request;
  if (c.storeBusy) server().nvram()[2] |= 0x01;  // EV_STORE_BUSY

  const CallOutput output = run([] { HandleEraseDefaultsRequest(&gTvxFn0NvramPpi); });

  // Taken off in every case, set or not, so that ev() below reads an idle store.
  server().nvram()[2] &= uint8_t(~0x01);
  EXPECT_EQ(output.log, c.log);
  EXPECT_EQ(server().nvram()[6], c.requestAfter);
  EXPECT_EQ(ev("XJTUDF"), std::vector<uint8_t>{c.flagAfter});
}

// The value 2 shows that the routine wants exactly 1, not just a non-zero byte. The refused case
// logs the found message as well as the failure, because the request is recognised before the
// store is tried.
INSTANTIATE_TEST_SUITE_P(Requests, EraseDefaultsTest,
                         ::testing::Values(EraseCase{"TwoIsNoRequest", 2, false, 2, 0x05, {}},
                                           EraseCase{"RequestReplacesTheFlag",
                                                     1,
                                                     false,
                                                     0,
                                                     0x02,
                                                     {"HandleEraseDefaultsRequest: Default erase request found!"}},
                                           EraseCase{"ARefusedFlagKeepsTheRequest",
                                                     1,
                                                     true,
                                                     1,
                                                     0x05,
                                                     {"HandleEraseDefaultsRequest: Default erase request found!",
                                                      "ZtSetEvByName : failed on XJTUDF, Status: Not Ready"}}),
                         CaseName());

TEST_F(FeatureControlsTest, AnUnreadableRequestByteChangesNothing) {
  start();
  ScriptedFn0Nvram nvram;
  // The scripted store fails the read of byte 6, the request byte, and records writes, so an empty
  // list proves that the routine gave up without clearing anything.
  nvram.failingReads = {6};
  const CallOutput output = run([&] { HandleEraseDefaultsRequest(nvram.ppi()); });
  EXPECT_EQ(output.log, std::vector<std::string>{"HandleEraseDefaultsRequest: cannot read default config byte!"});
  EXPECT_TRUE(nvram.writes.empty());
  // Read from the module's own EV store, where 0x00 is what start() leaves; a request taken by
  // mistake would have made it 0x02.
  EXPECT_EQ(ev("XJTUDF"), std::vector<uint8_t>{0x00});
}

struct UhciCase {
  const char* name;
  uint8_t setting;  // linear-window byte 0x334
  bool disabled;
};

class UhciTest : public FeatureControlsTest, public ::testing::WithParamInterface<UhciCase> {};

TEST_P(UhciTest, BitFiveOfTheSettingClearsOnlyTheUhciEnable) {
  const UhciCase& c = GetParam();
  start();
  server().nvram()[0x334] = c.setting;
  // 0xC3 has bits 7, 6, 1 and 0 on, so a routine that wrote the whole byte instead of clearing one
  // bit would be noticed.
  window().writeByte(0xDE, 0xC3);

  const CallOutput output = run([] { TarvexUHCIControl(&gTvxFn0Ppi, &gTvxFn2NvramPpi); });

  // The first line appears in both cases; the second one tells the outcome.
  EXPECT_EQ(output.log, (std::vector<std::string>{"TarvexUHCIControl:Enabling UHCIControl Debug options menu",
                                                  c.disabled ? "TarvexUHCIControl: UHCI Controller is Disabled"
                                                             : "TarvexUHCIControl: UHCI Controller is Enabled"}));
  // The enable is bit 6: 0xC3 without 0x40 is 0x83.
  EXPECT_EQ(window().readByte(0xDE), c.disabled ? 0x83u : 0xC3u);
  EXPECT_EQ(server().nvram()[0x334], c.setting) << "the setting stays";
}

// 0xDF has every bit but bit 5: the controller stays on.
INSTANTIATE_TEST_SUITE_P(Settings, UhciTest,
                         ::testing::Values(UhciCase{"BitFiveAlone", 0x20, true}, UhciCase{"AllOnes", 0xFF, true},
                                           UhciCase{"Clear", 0x00, false}, UhciCase{"AllButBitFive", 0xDF, false}),
                         CaseName());

// A non-null error also means that one assert is expected; with null, the routine must log its
// name and nothing more.
struct SnaCase {
  const char* name;
  std::optional<std::vector<uint8_t>> setting;  // "XJHATA"; nullopt: absent
  bool disabled;
  const char* error;  // the failure message, or null
};

class SnaTest : public FeatureControlsTest, public ::testing::WithParamInterface<SnaCase> {};

TEST_P(SnaTest, BitZeroOfByteThreeKeepsTheSnaFunctionOn) {
  const SnaCase& c = GetParam();
  start();
  if (c.setting) {
    setEv("XJHATA", *c.setting);
  } else {
    // Setting an EV with size 0 and no data removes it, which produces the Not Found of the Absent
    // case.
    UINTN Size = 0;
    CHAR8 Name[] = "XJHATA";
    call([&] { ASSERT_EQ(gTvxEvAccessPpi.EvSet(&gTvxEvAccessPpi, Name, &Size, nullptr), EFI_SUCCESS); });
  }
  window().writeByte(0xDD, 0x5F);

  const CallOutput output = run([] { DisableTarvexSNAFunction(&gTvxFn0Ppi, &gTvxEvAccessPpi); });

  // The enable is bit 2: 0x5F without 0x04 is 0x5B.
  EXPECT_EQ(window().readByte(0xDD), c.disabled ? 0x5Bu : 0x5Fu);
  // Fatal, because front() on an empty vector is undefined.
  ASSERT_FALSE(output.log.empty());
  EXPECT_EQ(output.log.front(), "DisableTarvexSNAFunction");
  if (c.error != nullptr) {
    EXPECT_NE(std::find(output.log.begin(), output.log.end(), c.error), output.log.end()) << c.error;
    EXPECT_EQ(output.asserts, std::vector<std::string>{"!EFI_ERROR (Status)"});
  } else {
    EXPECT_EQ(output.log.size(), 1u);
    EXPECT_TRUE(output.asserts.empty());
  }
}

// The first two rows set every other bit against the expected result, so only bit 0 of byte 3 can
// decide. Seven bytes overflow the routine's read and two bytes never reach byte 3; both leave the
// function on, though only the overflow is an error.
INSTANTIATE_TEST_SUITE_P(
    Settings, SnaTest,
    ::testing::Values(SnaCase{"ByteThreeFE", std::vector<uint8_t>{0, 0, 0, 0xFE, 0, 0}, true, nullptr},
                      SnaCase{"ByteThreeOne", std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0x01, 0xFF, 0xFF}, false, nullptr},
                      SnaCase{"Absent", std::nullopt, false,
                              "DisableTarvexSNAFunctionPPIEvAccessPpi failed for XJHATA, Status = Not Found"},
                      SnaCase{"LongerThanSixBytes", std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0}, false,
                              "DisableTarvexSNAFunctionPPIEvAccessPpi failed for XJHATA, Status = Buffer Too Small"},
                      SnaCase{"TooShortToSayStaysOn", std::vector<uint8_t>{0, 0}, false, nullptr}),
    CaseName());

using FeatureBootTest = ModuleTest;

TEST_F(FeatureBootTest, SettingsThatSwitchTheFunctionsOffClearTheirEnablesInABoot) {
  scenario.server.asic.resetSequence = 0x01;  // a later pass runs the controls too
  sim::writeEvStore(scenario.server.nvram, 0xF000, {{"XJHATA", {0, 0, 0, 0xFE, 0, 0}}, {"XJZTUS", {0}}});
  scenario.server.nvram[0x334] = 0x20;
  // Fatal, because the registers of a failed boot would say nothing about the controls.
  ASSERT_EQ(boot().status, 0u);
  // 0x12 has bit 2 clear and 0x80 has bit 6 clear, the same enable bits that the single-routine
  // tests above see cleared.
  EXPECT_EQ(server().asic().fn0Window().readByte(0xDD), 0x12u) << "the SNA function off, bits 4 and 1 on";
  EXPECT_EQ(server().asic().fn0Window().readByte(0xDE), 0x80u) << "the UHCI controller off, bit 7 on";
}

}  // namespace
}  // namespace tvx::test
