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

}  // namespace
}  // namespace tvx::sim
