// PciHierarchy: configuration routing through nested bridges by their
// programmed bus numbers, the backdoor by wired bus numbers, and memory/I/O
// decode through bridge windows.
#include "sim/machine/PciHierarchy.h"

#include <gtest/gtest.h>

#include <vector>

#include "sim/devices/RootPort.h"

namespace tvx::sim {
namespace {

// A function whose configuration space answers with a tag, and which
// decodes one memory address and one port.
class TaggedFunction : public PciFunction, public IoDevice, public MemoryDevice {
 public:
  explicit TaggedFunction(uint32_t tag) : tag_(tag) {}
  uint32_t configRead(uint16_t, unsigned) override { return tag_; }
  void configWrite(uint16_t reg, unsigned, uint32_t value) override { written.push_back({reg, value}); }
  IoDevice* decodeIo(uint16_t port) override { return port == 0x1234 ? this : nullptr; }
  MemoryDevice* decodeMemory(uint64_t address) override { return address == 0x90000000 ? this : nullptr; }
  uint32_t ioRead(uint16_t, unsigned) override { return tag_; }
  void ioWrite(uint16_t, unsigned, uint32_t) override {}
  uint64_t memRead(uint64_t, unsigned) override { return tag_; }
  void memWrite(uint64_t, unsigned, uint64_t) override {}

  struct Write {
    uint16_t reg;
    uint32_t value;
  };
  std::vector<Write> written;

 private:
  uint32_t tag_;
};

class Recorder : public PciConfigObserver {
 public:
  explicit Recorder(bool reads = true, PciRegisterRange registers = {}) : reads_(reads), registers_(registers) {}
  void onConfigCycle(const PciConfigCycle& cycle) override { cycles.push_back(cycle); }
  bool seesReads() const override { return reads_; }
  PciRegisterRange watchedRegisters() const override { return registers_; }
  std::vector<PciConfigCycle> cycles;

 private:
  bool reads_;
  PciRegisterRange registers_;
};

// Bus 0: a bridge at 0:1.0 (wired bus 1). Bus 1: a function at 1:0.0 and a
// second bridge at 1:2.0 (wired bus 2). Bus 2: a function at 2:5.3.
class PciHierarchyTest : public ::testing::Test {
 protected:
  PciHierarchyTest() {
    pci.rootBus().attach(1, 0, static_cast<PciBridge&>(upper));
    upper.secondaryBus().attach(0, 0, nearFn);
    upper.secondaryBus().attach(2, 0, static_cast<PciBridge&>(lower));
    lower.secondaryBus().attach(5, 3, farFn);
  }
  void program(RootPort& bridge, uint8_t secondary, uint8_t subordinate) {
    bridge.configWrite(RootPort::kBusNumbers, 4, uint32_t{subordinate} << 16 | uint32_t{secondary} << 8);
  }
  uint32_t read(uint8_t bus, uint8_t device, uint8_t function) {
    return pci.configRead(PciConfigMechanism::Ecam, {bus, device, function, 0}, 4);
  }

  PciHierarchy pci;
  RootPort upper{RootPortLayout{}, 1};
  RootPort lower{RootPortLayout{}, 2};
  TaggedFunction nearFn{0x11111111};
  TaggedFunction farFn{0x22222222};
};

TEST_F(PciHierarchyTest, CyclesFollowProgrammedBusRanges) {
  // Nothing programmed: only bus 0 answers.
  EXPECT_EQ(read(0, 1, 0), RootPort::kIdentifier);
  EXPECT_EQ(read(1, 0, 0), 0xFFFFFFFFu);

  program(upper, 4, 9);
  program(lower, 7, 8);
  EXPECT_EQ(read(4, 0, 0), 0x11111111u);
  EXPECT_EQ(read(4, 2, 0), RootPort::kIdentifier);
  EXPECT_EQ(read(7, 5, 3), 0x22222222u);
  EXPECT_EQ(read(7, 5, 2), 0xFFFFFFFFu) << "absent function";
  EXPECT_EQ(read(8, 5, 3), 0xFFFFFFFFu) << "bus 8 is behind the lower bridge but holds nothing";
  EXPECT_EQ(read(10, 0, 0), 0xFFFFFFFFu) << "outside the upper bridge's range";

  // The lower bus is out of the upper bridge's range once subordinate shrinks.
  program(upper, 4, 6);
  EXPECT_EQ(read(7, 5, 3), 0xFFFFFFFFu);
}

TEST_F(PciHierarchyTest, UnclaimedWritesAreDroppedAndEveryCycleIsObserved) {
  Recorder recorder;
  Recorder writesOnly(false);
  pci.addObserver(recorder);
  pci.addObserver(writesOnly);
  pci.configWrite(PciConfigMechanism::Cf8, {1, 0, 0, 0x40}, 2, 0xBEEF);  // bus 1 not reachable yet
  EXPECT_TRUE(nearFn.written.empty());
  program(upper, 1, 1);
  pci.configWrite(PciConfigMechanism::Cf8, {1, 0, 0, 0x40}, 2, 0xBEEF);
  ASSERT_EQ(nearFn.written.size(), 1u);
  EXPECT_EQ(nearFn.written[0].reg, 0x40);
  (void)read(1, 0, 0);
  pci.removeObserver(recorder);
  (void)read(1, 0, 0);

  ASSERT_EQ(recorder.cycles.size(), 3u);
  ASSERT_EQ(writesOnly.cycles.size(), 2u) << "an observer of writes is shown no read";
  EXPECT_TRUE(writesOnly.cycles[0].isWrite && writesOnly.cycles[1].isWrite);
  const PciConfigCycle& dropped = recorder.cycles[0];
  EXPECT_EQ(dropped.mechanism, PciConfigMechanism::Cf8);
  EXPECT_TRUE(dropped.isWrite);
  EXPECT_FALSE(dropped.claimed);
  EXPECT_EQ(dropped.bus, 1);
  EXPECT_EQ(dropped.reg, 0x40);
  EXPECT_EQ(dropped.size, 2u);
  EXPECT_EQ(dropped.value, 0xBEEFu);
  EXPECT_TRUE(recorder.cycles[1].claimed);
  EXPECT_EQ(recorder.cycles[2].mechanism, PciConfigMechanism::Ecam);
  EXPECT_FALSE(recorder.cycles[2].isWrite);
  EXPECT_EQ(recorder.cycles[2].value, 0x11111111u);
}

// An observer that names registers is shown the cycles that touch one of
// them, reads and writes, claimed or not, and nothing else; observers with
// ranges far apart each see their own, and one that watches nothing sees
// nothing.
TEST_F(PciHierarchyTest, ObserversSeeTheCyclesThatTouchTheirRegisters) {
  program(upper, 1, 1);
  Recorder header(true, {0x04, 0x33});
  Recorder copy(false, {0x876, 0x877});
  Recorder nothing(true, {1, 0});
  pci.addObserver(header);
  pci.addObserver(copy);
  pci.addObserver(nothing);
  struct Cycle {
    const char* name;
    uint16_t reg;
    unsigned size;
    bool write;
    bool header, copy;  // who sees it
  };
  const Cycle cycles[] = {
      {"below the header's registers", 0x00, 4, true, false, false},
      {"a dword ending on the first", 0x02, 4, false, true, false},
      {"the last", 0x32, 2, true, true, false},
      {"just past them", 0x34, 4, true, false, false},
      {"between the ranges", 0x8A6, 2, true, false, false},
      {"a dword ending on the copy", 0x874, 4, true, false, true},
      {"the copy's high byte", 0x877, 1, true, false, true},
      {"a read of the copy, to an observer of writes", 0x876, 2, false, false, false},
      {"just past the copy", 0x878, 1, true, false, false},
  };
  for (const Cycle& c : cycles) {
    SCOPED_TRACE(c.name);
    header.cycles.clear();
    copy.cycles.clear();
    for (uint8_t bus : {1, 3}) {  // claimed, and on a bus nothing answers
      if (c.write) {
        pci.configWrite(PciConfigMechanism::Ecam, {bus, 0, 0, c.reg}, c.size, 0);
      } else {
        (void)pci.configRead(PciConfigMechanism::Ecam, {bus, 0, 0, c.reg}, c.size);
      }
    }
    EXPECT_EQ(header.cycles.size(), c.header ? 2u : 0u);
    EXPECT_EQ(copy.cycles.size(), c.copy ? 2u : 0u);
  }
  EXPECT_TRUE(nothing.cycles.empty());
  // Without the header's observer, a header write is shown to nobody.
  pci.removeObserver(header);
  header.cycles.clear();
  pci.configWrite(PciConfigMechanism::Ecam, {1, 0, 0, 0x10}, 4, 0);
  pci.configWrite(PciConfigMechanism::Ecam, {1, 0, 0, 0x876}, 2, 0);
  EXPECT_TRUE(header.cycles.empty());
  EXPECT_EQ(copy.cycles.size(), 1u);
}

TEST_F(PciHierarchyTest, BackdoorUsesWiredBusNumbersAndIsNotObserved) {
  Recorder recorder;
  pci.addObserver(recorder);
  // No bridge is programmed, yet the backdoor reaches both buses.
  EXPECT_EQ(pci.peek({1, 0, 0, 0}, 4), 0x11111111u);
  EXPECT_EQ(pci.peek({2, 5, 3, 0}, 4), 0x22222222u);
  EXPECT_EQ(pci.peek({2, 5, 4, 0}, 4), 0xFFFFFFFFu);
  pci.poke({2, 5, 3, 0x10}, 4, 0x1234);
  ASSERT_EQ(farFn.written.size(), 1u);
  EXPECT_EQ(farFn.written[0].value, 0x1234u);
  // Programmed numbers don't move the backdoor.
  program(upper, 4, 9);
  EXPECT_EQ(pci.peek({4, 0, 0, 0}, 4), 0xFFFFFFFFu);
  EXPECT_TRUE(recorder.cycles.empty());
}

TEST_F(PciHierarchyTest, DecodeReachesSecondaryFunctionsOnlyThroughForwardingBridges) {
  EXPECT_EQ(pci.decodeIo(0x1234), nullptr);
  EXPECT_EQ(pci.decodeMemory(0x90000000), nullptr);
  // Upper bridge: I/O window 0x1000-0x1FFF and memory 0x90000000-0x900FFFFF, enabled.
  upper.configWrite(RootPort::kIoBase, 2, 0x1010);
  upper.configWrite(RootPort::kMemoryBase, 4, 0x90009000);
  upper.configWrite(RootPort::kCommand, 2, 0x3);
  EXPECT_EQ(pci.decodeIo(0x1234), static_cast<IoDevice*>(&nearFn));
  EXPECT_EQ(pci.decodeMemory(0x90000000), static_cast<MemoryDevice*>(&nearFn));
  EXPECT_EQ(pci.decodeIo(0x1235), nullptr);
}

}  // namespace
}  // namespace tvx::sim
