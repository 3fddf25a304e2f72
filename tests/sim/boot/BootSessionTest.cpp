// The runner's side of a boot, with stand-in entry points: the status it
// reports, and the limits that end a boot that runs away.
#include <gtest/gtest.h>

#include "sim/boot/BootSession.h"
#include "sim/boot/ReportRenderers.h"
#include "sim/boot/Runner.h"
#include "sim/common/BootContext.h"
#include "sim/machine/Machine.h"

namespace tvx::sim {
namespace {

EFI_STATUS EFIAPI ReturnsNotReady(EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES**) {
  return EFI_NOT_READY;
}

// Polls a port without ever waiting: only the access budget stops it.
EFI_STATUS EFIAPI SpinsOnAPort(EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES**) {
  for (;;) currentBoot().machine->ioRead(0x80, 1);
}

// Waits for ever in virtual time: only the time limit stops it.
EFI_STATUS EFIAPI WaitsForever(EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES**) {
  for (;;) currentBoot().machine->advanceMicroseconds(1000);
}

// Sends a line, a terminal control sequence and a byte above 0x7F on COM1,
// then lets 2.5 seconds of virtual time pass.
EFI_STATUS EFIAPI TalksOnComOne(EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES**) {
  for (char c : std::string("Hi\r\n\x1B[2J\xC4 ok")) currentBoot().machine->ioWrite(0x3F8, 1, static_cast<uint8_t>(c));
  currentBoot().machine->ioWrite(0x2F8, 1, '2');
  currentBoot().machine->advanceMicroseconds(2'500'000);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI PowerCyclesTheServer(EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES**) {
  throw BootEnded(BootOutcome::PowerCycle, "the test power-cycled the server");
}

Scenario limited() {
  Scenario scenario = defaultScenario();
  scenario.server.limits.accessBudget = 500;
  scenario.server.limits.timeLimitMicroseconds = 20000;
  return scenario;
}

TEST(BootSessionTest, TheEntrysStatusIsReportedInItsThirtyTwoBitForm) {
  RunResult result = runScenario(defaultScenario(), ReturnsNotReady);
  ASSERT_EQ(result.report.boots.size(), 1u);
  const BootRecord& boot = result.report.boots[0];
  EXPECT_EQ(boot.outcome, BootOutcome::Returned);
  EXPECT_EQ(boot.status, 0x80000006u);
  EXPECT_EQ(renderJson(result.report)["boots"][0]["status"], "0x80000006");
  EXPECT_EQ(renderJson(result.report)["boots"][0]["status_name"], "Not Ready");
}

TEST(BootSessionTest, ALoopThatNeverWaitsEndsAsAHangOnTheAccessBudget) {
  BootSession session(limited());
  BootRecord boot = session.boot(SpinsOnAPort);
  EXPECT_EQ(boot.outcome, BootOutcome::Hang);
  EXPECT_FALSE(boot.status.has_value());
  EXPECT_EQ(boot.accesses.total(), 501u);
  EXPECT_NE(boot.reason.find("access budget"), std::string::npos);
}

TEST(BootSessionTest, AWaitThatNeverEndsEndsAsAHangOnTheTimeLimit) {
  BootSession session(limited());
  BootRecord boot = session.boot(WaitsForever);
  EXPECT_EQ(boot.outcome, BootOutcome::Hang);
  EXPECT_EQ(boot.timeMicroseconds, 21000u);
  EXPECT_NE(boot.reason.find("virtual time"), std::string::npos);
}

TEST(BootSessionTest, SavedStateReplacesTheScenariosNvramAndCmos) {
  MachineState saved;
  saved.nvram.assign(kNvramSize, 0x3C);
  saved.cmos.fill(0x5A);
  Scenario scenario = defaultScenario();
  scenario.server.managementProcessor = {};  // it would write its addresses at power-on
  BootSession session(scenario, saved);
  EXPECT_EQ(session.server().nvram()[0x275], 0x3C);
  EXPECT_EQ(session.server().cmos()[kCmosBankSize], 0x5A);
  EXPECT_EQ(session.state().nvram, saved.nvram);
}

// Each boot of a run starts from the NVRAM and CMOS the boot before left
// (the first from the saved state when there is one), whether or not the
// run copies the NVRAM out for the caller's hook or its final state.
TEST(BootSessionTest, EachBootStartsFromWhatTheBootBeforeLeft) {
  constexpr std::size_t kNvramByte = 0x300;
  constexpr std::size_t kCmosByte = 0x40;
  struct Case {
    const char* name;
    bool keepFinalState;
    bool afterBoot;
    bool saved;
  };
  const Case cases[] = {
      {"final state only", true, false, false},
      {"nothing copied", false, false, false},
      {"hook after each boot", false, true, false},
      {"from a saved state", true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<MachineState> saved;
    if (c.saved) {
      saved.emplace();
      saved->nvram.assign(kNvramSize, 0x00);
      saved->nvram[kNvramByte] = 0x70;
      saved->cmos[kCmosByte] = 0x70;
    }
    RunOptions options;
    options.keepFinalState = c.keepFinalState;
    std::vector<uint8_t> hooked;
    if (c.afterBoot) {
      options.afterBoot = [&](const PagedImage& nvram, BootRecord&) { hooked.push_back(nvram[kNvramByte]); };
    }
    std::vector<std::pair<uint8_t, uint8_t>> started;  // NVRAM and CMOS byte each boot found
    const RunResult result = runScenarioWith(defaultScenario(), saved, options, {}, [&](BootSession& session) {
      const uint8_t found = session.server().nvram()[kNvramByte];
      started.emplace_back(found, session.server().cmos()[kCmosByte]);
      session.server().nvram()[kNvramByte] = static_cast<uint8_t>(found + 1);
      session.server().cmos()[kCmosByte] = static_cast<uint8_t>(found + 1);
      return session.boot(started.size() < 3 ? PowerCyclesTheServer : ReturnsNotReady);
    });

    const uint8_t first = c.saved ? 0x70 : 0x00;
    const std::vector<std::pair<uint8_t, uint8_t>> expected = {
        {first, first}, {first + 1, first + 1}, {first + 2, first + 2}};
    EXPECT_EQ(started, expected);
    ASSERT_EQ(result.report.boots.size(), 3u);
    EXPECT_EQ(result.report.boots[2].outcome, BootOutcome::Returned);
    if (c.afterBoot) {
      EXPECT_EQ(hooked, (std::vector<uint8_t>{static_cast<uint8_t>(first + 1), static_cast<uint8_t>(first + 2),
                                              static_cast<uint8_t>(first + 3)}));
    }
    if (c.keepFinalState) {
      ASSERT_EQ(result.finalState.nvram.size(), kNvramSize);
      EXPECT_EQ(result.finalState.nvram[kNvramByte], first + 3);
      EXPECT_EQ(result.finalState.cmos[kCmosByte], first + 3);
    } else {
      EXPECT_TRUE(result.finalState.nvram.empty());
    }
  }
}

TEST(BootSessionTest, TheReportCarriesTheSerialTranscriptsTheCmosAndTheClock) {
  RunResult result = runScenario(defaultScenario(), TalksOnComOne);
  const BootRecord& boot = result.report.boots.at(0);
  EXPECT_EQ(boot.serial, "Hi\r\n\x1B[2J\xC4 ok2");
  ASSERT_EQ(boot.serialPorts.size(), 2u);
  EXPECT_EQ(boot.serialPorts[0].base, 0x3F8);
  EXPECT_EQ(boot.serialPorts[1].bytes, "2");
  EXPECT_EQ(boot.rtc, "2025-06-02T08:30:02") << "the default server's date, 2.5 s later";

  const nlohmann::json json = renderJson(result.report)["boots"][0];
  EXPECT_EQ(json["serial"], "Hi\r\n\x1B[2J\u00C4 ok2") << "each byte is the code point of its value";
  EXPECT_EQ(json["serial_ports"]["0x3F8"], "Hi\r\n\x1B[2J\u00C4 ok");
  EXPECT_EQ(json["rtc"], "2025-06-02T08:30:02");
  const std::string cmos = json["cmos"];
  ASSERT_EQ(cmos.size(), 512u);
  EXPECT_EQ(cmos.substr(0, 6), "020030") << "seconds, alarm, minutes in BCD";
  EXPECT_EQ(cmos.substr(2 * 0x0A, 8), "26021080") << "registers A to D; C: updates ended since it was read";

  // The text shows the transcript without passing control bytes through.
  const std::string text = renderText(result.report);
  EXPECT_NE(text.find("Serial transcript (0x3F8, 12 bytes):\n  Hi\n  \\x1B[2J\\xC4 ok\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Serial transcript (0x2F8, 1 byte):\n  2\n"), std::string::npos);
  EXPECT_EQ(text.find('\x1B'), std::string::npos);
  EXPECT_NE(text.find("Real-time clock: 2025-06-02T08:30:02"), std::string::npos);
}

}  // namespace
}  // namespace tvx::sim
