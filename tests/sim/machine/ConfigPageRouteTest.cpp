// The machine remembers what the configuration page of its last window
// access routes to (the function and its register block): a window access
// must still reach whatever the hierarchy routes it to as things stand now,
// whichever way that changed between two accesses (bus numbers through the
// window, the backdoor or a reset; a function attached; a block replaced; a
// watcher added), and must be counted and priced like any other.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

#include "sim/devices/PciExpressWindow.h"
#include "sim/devices/PciType0Function.h"
#include "sim/devices/RootPort.h"
#include "sim/machine/Machine.h"
#include "sim/machine/PciHierarchy.h"

namespace tvx::sim {
namespace {

constexpr uint16_t kBlockFirst = 0x800;
constexpr uint16_t kBlockLast = 0xFFF;
constexpr uint16_t kRegister = 0x8A6;  // a register of the block

// Plain registers that remember how the last write arrived.
class StorageBlock : public PciConfigBlock {
 public:
  uint8_t readByte(uint16_t offset) override { return bytes[offset]; }
  void writeByte(uint16_t offset, uint8_t value) override { bytes[offset] = value; }
  void write(uint16_t offset, unsigned size, uint32_t value) override {
    lastWrite = {offset, size, value};
    PciConfigBlock::write(offset, size, value);
  }
  struct Write {
    uint16_t offset = 0;
    unsigned size = 0;
    uint32_t value = 0;
    bool operator==(const Write&) const = default;
  };
  std::array<uint8_t, kBlockLast - kBlockFirst + 1> bytes{};
  Write lastWrite;
};

class CycleRecorder : public PciConfigObserver {
 public:
  void onConfigCycle(const PciConfigCycle& cycle) override { cycles.push_back(cycle); }
  std::vector<PciConfigCycle> cycles;
};

// Writes to the two bytes of kRegister only.
class RegisterWatcher : public CycleRecorder {
 public:
  bool seesReads() const override { return false; }
  PciRegisterRange watchedRegisters() const override { return {kRegister, kRegister + 1}; }
};

AsicFunctionLayout layout(uint32_t identifier) {
  AsicFunctionLayout built;
  built.present = true;
  built.identifier = identifier;
  return built;
}

uint64_t ecam(uint8_t bus, uint8_t device, uint8_t function, uint16_t reg) {
  return PciExpressWindow::kBase + (uint64_t{bus} << 20 | uint64_t{device} << 15 | uint64_t{function} << 12 | reg);
}

// A root port at 0:28.0 whose secondary bus holds a function with a
// register block; the bridge forwards bus 1.
class ConfigPageRouteTest : public ::testing::Test {
 protected:
  static constexpr uint32_t kIdentifier = 0x5C411F9A;

  ConfigPageRouteTest() {
    pci.rootBus().attach(0x1C, 0, static_cast<PciBridge&>(bridge));
    bridge.secondaryBus().attach(0, 0, fn);
    fn.setConfigBlock(kBlockFirst, kBlockLast, block);
    machine.mapConfigWindow(PciExpressWindow::kBase, PciExpressWindow::kLast, window,
                            {"pcie-window", CostClass::PciExpressConfig, PciExpressWindow::kBase});
    setBus(1);
  }
  void setBus(uint8_t bus) {
    machine.memWrite(ecam(0, 0x1C, 0, RootPort::kBusNumbers), 4, uint32_t{bus} << 16 | uint32_t{bus} << 8);
  }
  // The identifier read and the block write the module makes before every
  // NVRAM byte, through the machine.
  uint32_t identifier(uint8_t bus) { return static_cast<uint32_t>(machine.memRead(ecam(bus, 0, 0, 0), 4)); }
  void writeRegister(uint8_t bus, uint16_t value) { machine.memWrite(ecam(bus, 0, 0, kRegister), 2, value); }
  uint16_t readRegister(uint8_t bus) { return static_cast<uint16_t>(machine.memRead(ecam(bus, 0, 0, kRegister), 2)); }

  Machine machine;
  PciHierarchy pci;
  PciExpressWindow window{pci};
  RootPort bridge{RootPortLayout{}, 1};
  PciType0Function fn{layout(kIdentifier), false};
  StorageBlock block;
};

TEST_F(ConfigPageRouteTest, EachAccessReachesTheRegistersAndIsCountedAndPriced) {
  const uint64_t counted = machine.accessCounts().total();
  const uint64_t began = machine.nowNanoseconds();

  for (uint16_t value = 0; value < 3; ++value) {
    EXPECT_EQ(identifier(1), kIdentifier);
    writeRegister(1, static_cast<uint16_t>(0x1234 + value));
    EXPECT_EQ(block.lastWrite, (StorageBlock::Write{kRegister - kBlockFirst, 2, 0x1234u + value}));
    EXPECT_EQ(readRegister(1), 0x1234 + value);
  }
  EXPECT_EQ(machine.accessCounts().total() - counted, 9u);
  EXPECT_EQ(machine.accessCounts().byKind[static_cast<std::size_t>(AccessKind::MemoryWrite)], 4u);  // with setBus
  EXPECT_EQ(machine.nowNanoseconds() - began, 6 * machine.costs().access(CostClass::PciExpressConfig, false) +
                                                  3 * machine.costs().access(CostClass::PciExpressConfig, true));
}

TEST_F(ConfigPageRouteTest, AnAccessFollowsEveryChangeSinceTheLastOne) {
  StorageBlock other;
  PciType0Function late{layout(0x11112222), false};
  CycleRecorder recorder;
  RegisterWatcher watcher;
  struct Case {
    const char* name;
    std::function<void()> change;
    std::function<void()> check;
  };
  const Case cases[] = {
      // the attach last: it stays
      {"bus numbers moved through the window", [&] { setBus(2); },
       [&] {
         EXPECT_EQ(identifier(1), 0xFFFFFFFFu);
         EXPECT_EQ(identifier(2), kIdentifier);
       }},
      {"bus numbers moved through the backdoor",
       [&] {
         pci.poke({0, 0x1C, 0, RootPort::kBusNumbers}, 4, 0x00030300);
       },
       [&] {
         EXPECT_EQ(identifier(1), 0xFFFFFFFFu);
         EXPECT_EQ(identifier(3), kIdentifier);
       }},
      {"the root port reset", [&] { bridge.reset(); }, [&] { EXPECT_EQ(identifier(1), 0xFFFFFFFFu); }},
      {"the register block replaced", [&] { fn.setConfigBlock(kBlockFirst, kBlockLast, other); },
       [&] {
         writeRegister(1, 0x5A5A);
         EXPECT_EQ(other.lastWrite, (StorageBlock::Write{kRegister - kBlockFirst, 2, 0x5A5A}));
         EXPECT_EQ(block.lastWrite.value, 0x4321u);
       }},
      {"a watcher added", [&] { pci.addObserver(recorder); },
       [&] {
         writeRegister(1, 0x7777);
         EXPECT_EQ(readRegister(1), 0x7777);
         ASSERT_EQ(recorder.cycles.size(), 2u);
         EXPECT_TRUE(recorder.cycles[0].isWrite);
         EXPECT_EQ(recorder.cycles[1].reg, kRegister);
         EXPECT_EQ(recorder.cycles[1].value, 0x7777u);
       }},
      {"a watcher of one register added", [&] { pci.addObserver(watcher); },
       [&] {
         writeRegister(1, 0x6666);                                       // the register itself
         machine.memWrite(ecam(1, 0, 0, kRegister - 2), 4, 0x12345678);  // a write that touches it
         machine.memWrite(ecam(1, 0, 0, kRegister + 2), 2, 0x9999);      // a write beside it
         ASSERT_EQ(watcher.cycles.size(), 2u);
         EXPECT_EQ(watcher.cycles[0].value, 0x6666u);
         EXPECT_EQ(watcher.cycles[1].reg, kRegister - 2);
         EXPECT_EQ(block.lastWrite, (StorageBlock::Write{kRegister + 2 - kBlockFirst, 2, 0x9999}));
       }},
      {"a function attached on an empty page",
       [&] {
         EXPECT_EQ(machine.memRead(ecam(1, 1, 0, 0), 4), 0xFFFFFFFFu);
         bridge.secondaryBus().attach(1, 0, late);
       },
       [&] { EXPECT_EQ(machine.memRead(ecam(1, 1, 0, 0), 4), 0x11112222u); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh hierarchy state each time: bus 1, the first block, no watcher.
    pci.removeObserver(recorder);
    pci.removeObserver(watcher);
    recorder.cycles.clear();
    watcher.cycles.clear();
    fn.setConfigBlock(kBlockFirst, kBlockLast, block);
    setBus(1);
    // Remember the page: its identifier and its block.
    ASSERT_EQ(identifier(1), kIdentifier);
    writeRegister(1, 0x4321);
    ASSERT_EQ(readRegister(1), 0x4321);

    c.change();
    c.check();
  }
}

}  // namespace
}  // namespace tvx::sim
