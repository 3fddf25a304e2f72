// The virtual clock as devices and observers see it: time passes with every
// access, so a device polled in a loop that never waits sees it pass; the
// time limit ends such a loop before the access budget would; waits are
// observed with their length; each access carries what answered it, when it
// began and what it cost.
#include "sim/machine/Machine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/machine/BootEnded.h"

namespace tvx::sim {
namespace {

// A status register that reads the time it is read at, in microseconds.
class Clocked : public IoDevice {
 public:
  explicit Clocked(const Machine& machine) : machine_(machine) {}
  uint32_t ioRead(uint16_t, unsigned) override {
    seen.push_back(machine_.nowNanoseconds());
    return static_cast<uint32_t>(machine_.nowMicroseconds());
  }
  void ioWrite(uint16_t, unsigned, uint32_t) override { seen.push_back(machine_.nowNanoseconds()); }
  std::vector<uint64_t> seen;

 private:
  const Machine& machine_;
};

class Log : public AccessObserver {
 public:
  void onAccess(const Access& access) override { accesses.push_back(access); }
  void onWait(const Wait& wait) override { waits.push_back(wait); }
  std::vector<Access> accesses;
  std::vector<Wait> waits;
};

TEST(MachineClockTest, ADevicePolledWithoutWaitingSeesTimePass) {
  Machine machine;
  Clocked device(machine);
  machine.mapIo(0x600, 0x600, device, {"clocked", CostClass::PortIo, 0x600});
  const uint64_t port = machine.costs().access(CostClass::PortIo, false);
  // A poll loop: the register changes only because time passes.
  uint32_t first = machine.ioRead(0x600, 1);
  uint32_t last = first;
  int polls = 0;
  while (last == first && polls < 100) {
    last = machine.ioRead(0x600, 1);
    ++polls;
  }
  EXPECT_NE(last, first);
  ASSERT_GE(device.seen.size(), 2u);
  for (std::size_t i = 1; i < device.seen.size(); ++i) EXPECT_EQ(device.seen[i] - device.seen[i - 1], port);
  // A write, too, reaches its device at the time it began.
  const uint64_t before = machine.nowNanoseconds();
  machine.ioWrite(0x600, 1, 0);
  EXPECT_EQ(device.seen.back(), before);
}

TEST(MachineClockTest, TheTimeLimitEndsALoopThatNeverWaitsBeforeTheAccessBudget) {
  Machine machine(MachineLimits{.timeLimitMicroseconds = 100, .accessBudget = 1'000'000});
  const uint64_t port = machine.costs().access(CostClass::PortIo, false);
  uint64_t reads = 0;
  try {
    for (;;) {
      machine.ioRead(0x80, 1);
      ++reads;
    }
  } catch (const BootEnded& ended) {
    EXPECT_EQ(ended.outcome(), BootOutcome::Hang);
    EXPECT_NE(std::string(ended.what()).find("virtual time"), std::string::npos);
  }
  EXPECT_EQ(reads, 100'000 / port);  // the read that passes the limit ends the boot
  EXPECT_LT(machine.accessCounts().total(), 1'000'000u);
}

TEST(MachineClockTest, AccessesCarryTheirTargetStartAndCostAndWaitsTheirLength) {
  Machine machine;
  Clocked device(machine);
  machine.mapIo(0x600, 0x603, device, {"clocked", CostClass::PortIo, 0x600});
  Log log;
  machine.addObserver(log);
  machine.ioWrite(0x602, 1, 0);
  machine.wait(WaitKind::Delay, 5);
  machine.memRead(0x70000000, 4);  // nobody answers
  machine.wait(WaitKind::Stall, 2);
  const CostModel& costs = machine.costs();

  ASSERT_EQ(log.accesses.size(), 2u);
  EXPECT_EQ(log.accesses[0].target->name, "clocked");
  EXPECT_EQ(log.accesses[0].address - log.accesses[0].target->base, 2u);
  EXPECT_EQ(log.accesses[0].startNanoseconds, 0u);
  EXPECT_EQ(log.accesses[0].costNanoseconds, costs.access(CostClass::PortIo, true));
  EXPECT_EQ(log.accesses[1].target, nullptr);
  EXPECT_EQ(log.accesses[1].startNanoseconds, costs.access(CostClass::PortIo, true) + 5000);
  ASSERT_EQ(log.waits.size(), 2u);
  EXPECT_EQ(log.waits[0].kind, WaitKind::Delay);
  EXPECT_EQ(log.waits[0].microseconds, 5u);
  EXPECT_EQ(log.waits[1].kind, WaitKind::Stall);
  EXPECT_EQ(log.waits[1].startNanoseconds, log.accesses[1].startNanoseconds + log.accesses[1].costNanoseconds);
  EXPECT_EQ(machine.nowNanoseconds(), log.waits[1].startNanoseconds + 2000);
}

}  // namespace
}  // namespace tvx::sim
