// The host platform layer: each thread's accesses reach its own server, so
// several servers boot at once in one process.
#include <thread>

#include "tests/firmware/support/ModuleTest.h"

namespace tvx::test {
namespace {

TEST(HostPlatformTest, ServersBootSideBySideOnTheirOwnThreads) {
  // Two servers that differ in what they print: the second lets errors
  // through only, so its log stays empty on a clean boot.
  sim::Scenario talkative = trustedScenario();
  sim::Scenario quiet = trustedScenario();
  quiet.server.nvram[0x275] = 1;
  quiet.server.asic.resetSequence = 0x01;

  constexpr int kRounds = 5;
  std::vector<sim::BootRecord> talkativeBoots(kRounds);
  std::vector<sim::BootRecord> quietBoots(kRounds);
  std::thread first([&] {
    for (int round = 0; round < kRounds; ++round) {
      sim::BootSession session(talkative);
      talkativeBoots[round] = session.boot(_ModuleEntryPoint);
    }
  });
  std::thread second([&] {
    for (int round = 0; round < kRounds; ++round) {
      sim::BootSession session(quiet);
      quietBoots[round] = session.boot(_ModuleEntryPoint);
    }
  });
  first.join();
  second.join();

  for (int round = 0; round < kRounds; ++round) {
    EXPECT_EQ(talkativeBoots[round].status, 0u);
    EXPECT_TRUE(logHas(talkativeBoots[round], "FirstTimePei = TRUE"));
    EXPECT_EQ(talkativeBoots[round].log, talkativeBoots[0].log);
    EXPECT_EQ(quietBoots[round].status, 0u);
    EXPECT_TRUE(quietBoots[round].log.empty());
    EXPECT_EQ(quietBoots[round].accesses.total(), quietBoots[0].accesses.total());
  }
}

TEST(HostPlatformTest, NoServerIsBoundOutsideABoot) {
  EXPECT_FALSE(sim::hasCurrentBoot());
  sim::BootSession session(trustedScenario());
  session.boot(_ModuleEntryPoint);
  EXPECT_FALSE(sim::hasCurrentBoot());
}

}  // namespace
}  // namespace tvx::test
