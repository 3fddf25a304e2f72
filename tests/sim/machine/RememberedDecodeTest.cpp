// The machine remembers its last dynamic decode with the span of addresses
// answered alike: an access must still reach whatever decodes it as the
// registers stand now, whichever way they changed (a configuration cycle,
// the backdoor, a direct register write, a reset, a VGA register), and the
// span must end exactly where another answer begins.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <utility>
#include <vector>

#include "sim/devices/PciType0Function.h"
#include "sim/devices/RootPort.h"
#include "sim/devices/Vga.h"
#include "sim/machine/DecodeSpan.h"
#include "sim/machine/Machine.h"
#include "sim/machine/PciHierarchy.h"

namespace tvx::sim {
namespace {

TEST(DecodeSpan, NarrowsToTheClaimingRangeOrToTheAddressesSide) {
  constexpr uint64_t kTop = ~uint64_t{0};
  struct Case {
    const char* name;
    uint64_t address, lo, hi;
    bool claims;
    uint64_t first, last;  // the span afterwards, from a whole one
  };
  const Case cases[] = {
      {"inside", 0x1010, 0x1000, 0x10FF, true, 0x1000, 0x10FF},
      {"the range's first byte", 0x1000, 0x1000, 0x10FF, true, 0x1000, 0x10FF},
      {"the range's last byte", 0x10FF, 0x1000, 0x10FF, true, 0x1000, 0x10FF},
      {"just below", 0x0FFF, 0x1000, 0x10FF, false, 0, 0x0FFF},
      {"just above", 0x1100, 0x1000, 0x10FF, false, 0x1100, kTop},
      {"a range from 0", 0x5, 0, 0xF, true, 0, 0xF},
      {"above a range from 0", 0x10, 0, 0xF, false, 0x10, kTop},
      {"a range to the top", kTop, kTop - 0xF, kTop, true, kTop - 0xF, kTop},
      {"below a range to the top", kTop - 0x10, kTop - 0xF, kTop, false, 0, kTop - 0x10},
      {"an empty range narrows nothing", 0x1000, 0x2000, 0x1FFF, false, 0, kTop},
  };
  for (const Case& c : cases) {
    DecodeSpan span;
    EXPECT_EQ(span.claims(c.address, c.lo, c.hi), c.claims) << c.name;
    EXPECT_EQ(span.first, c.first) << c.name;
    EXPECT_EQ(span.last, c.last) << c.name;
  }
  DecodeSpan span;
  span.claims(0x1500, 0x1000, 0x1FFF);  // claimed: 0x1000-0x1FFF
  span.claims(0x1500, 0x1800, 0x18FF);  // an earlier range above: ends below it
  span.claims(0x1500, 0x1100, 0x11FF);  // and one below: starts above it
  EXPECT_EQ(span.first, 0x1200u);
  EXPECT_EQ(span.last, 0x17FFu);
}

// Bus 0 holds a function with an I/O BAR of 0x100 bytes and a memory BAR of
// 4 KiB, and a root port whose secondary bus holds a VGA-compatible function
// (legacy ranges only) behind the bridge's VGA enable.
class RememberedDecodeTest : public ::testing::Test {
 protected:
  RememberedDecodeTest() {
    pci.rootBus().attach(0, 0, fn);
    pci.rootBus().attach(0x1C, 0, static_cast<PciBridge&>(bridge));
    bridge.secondaryBus().attach(0, 0, video);
    video.setLegacyDecoder(vga);
    machine.addDynamicDecoder(pci);
    program(0x2000, 0x90000000);
    // The bridge's windows empty (base above limit): it forwards only the
    // legacy VGA ranges.
    bridge.configWrite(RootPort::kIoBase, 2, 0x00F0);
    bridge.configWrite(RootPort::kMemoryBase, 4, 0x0000FFF0);
    bridge.configWrite(RootPort::kPrefetchableBase, 4, 0x0000FFF0);
    bridge.configWrite(RootPort::kCommand, 2, 0x3);
    bridge.configWrite(RootPort::kBridgeControl, 2, RootPort::kBridgeControlVgaEnable);
    video.configWrite(PciType0Function::kCommand, 2, 0x3);
  }
  static AsicFunctionLayout functionLayout() {
    AsicFunctionLayout layout;
    layout.present = true;
    layout.identifier = 0x12345678;
    layout.bars[0] = {BarLayout::Kind::Io, 0x100, 0};
    layout.bars[1] = {BarLayout::Kind::Memory, 0x1000, 0};
    return layout;
  }
  static AsicFunctionLayout videoLayout() {
    AsicFunctionLayout layout;
    layout.present = true;
    layout.identifier = 0x87654321;
    return layout;
  }
  // Places the BARs through configuration cycles and enables decoding.
  void program(uint32_t ioBase, uint32_t memoryBase) {
    pci.configWrite(PciConfigMechanism::Ecam, {0, 0, 0, PciType0Function::kBar0}, 4, ioBase);
    pci.configWrite(PciConfigMechanism::Ecam, {0, 0, 0, PciType0Function::kBar0 + 4}, 4, memoryBase);
    pci.configWrite(PciConfigMechanism::Ecam, {0, 0, 0, PciType0Function::kCommand}, 2, 0x3);
  }
  // Stores a byte at each address and reads it back through the machine.
  bool reaches(uint64_t address) {
    machine.memWrite(address, 1, 0xA5);
    return machine.memRead(address, 1) == 0xA5;
  }
  bool reachesPort(uint16_t port) {
    machine.ioWrite(port, 1, 0x5A);
    return machine.ioRead(port, 1) == 0x5A;
  }

  Machine machine;
  PciHierarchy pci;
  PciType0Function fn{functionLayout(), false};
  RootPort bridge{RootPortLayout{}, 1};
  PciType0Function video{videoLayout(), false};
  Vga vga;
};

TEST_F(RememberedDecodeTest, TheSpanEndsWhereTheBarEnds) {
  EXPECT_TRUE(reachesPort(0x2000));
  EXPECT_TRUE(reachesPort(0x20FF));
  EXPECT_EQ(machine.ioRead(0x2100, 1), 0xFFu) << "the byte after the BAR";
  EXPECT_EQ(machine.ioRead(0x1FFF, 1), 0xFFu) << "the byte before it";
  EXPECT_TRUE(reaches(0x90000FFF));
  EXPECT_EQ(machine.memRead(0x90001000, 1), 0xFFu);
  // A block read that runs past the BAR: its last byte floats.
  std::array<uint8_t, 2> block{};
  machine.memReadBlock(0x90000FFF, block);
  EXPECT_EQ(block[0], 0xA5);
  EXPECT_EQ(block[1], 0xFF);
}

TEST_F(RememberedDecodeTest, AccessesFollowEveryWayTheDecodeChanges) {
  struct Change {
    const char* name;
    std::function<void()> apply;
    bool oldIoDecodes, oldMemoryDecodes;
  };
  const Change changes[] = {
      {"BARs moved by configuration cycles", [this] { program(0x3000, 0xA0000000); }, false, false},
      {"decoding disabled by a cycle",
       [this] {
         pci.configWrite(PciConfigMechanism::Cf8, {0, 0, 0, PciType0Function::kCommand}, 2, 0);
       },
       false, false},
      {"memory BAR moved by the backdoor",
       [this] {
         pci.poke({0, 0, 0, PciType0Function::kBar0 + 4}, 4, 0xA0000000);
       },
       true, false},
      {"I/O BAR written on the function itself", [this] { fn.configWrite(PciType0Function::kBar0, 4, 0x3000); }, false,
       true},
      {"the function reset", [this] { fn.reset(); }, false, false},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    fn.reset();
    program(0x2000, 0x90000000);
    ASSERT_TRUE(reachesPort(0x2010));
    ASSERT_TRUE(reaches(0x90000010));
    change.apply();
    EXPECT_EQ(reachesPort(0x2010), change.oldIoDecodes);
    EXPECT_EQ(reaches(0x90000010), change.oldMemoryDecodes);
  }
}

TEST_F(RememberedDecodeTest, LegacyVideoFollowsTheBridgeAndTheVgaRegisters) {
  // Graphics controller register 6 selects the window: 0xA0000 for 128 KiB
  // at power-on, 0xB8000 for 32 KiB with memory map 3. The planes are clear,
  // so video memory reads 0 where the VGA answers and all ones where nothing
  // does.
  EXPECT_EQ(machine.memRead(0xA0000, 1), 0x00u);
  EXPECT_EQ(machine.memRead(0xBFFFF, 1), 0x00u);
  machine.ioWrite(0x3CE, 1, 6);
  machine.ioWrite(0x3CF, 1, 0x0C);
  EXPECT_EQ(machine.memRead(0xA0000, 1), 0xFFu) << "below the moved window";
  EXPECT_EQ(machine.memRead(0xB8000, 1), 0x00u);
  EXPECT_EQ(machine.memRead(0xB7FFF, 1), 0xFFu);
  EXPECT_EQ(machine.ioRead(0x3CF, 1), 0x0Cu);

  bridge.configWrite(RootPort::kBridgeControl, 2, 0);
  EXPECT_EQ(machine.memRead(0xB8000, 1), 0xFFu) << "the bridge no longer forwards legacy video";
  EXPECT_EQ(machine.ioRead(0x3CF, 1), 0xFFu) << "nor the VGA ports";
}

// A port or memory device that answers with its tag.
class Tagged : public IoDevice, public MemoryDevice {
 public:
  explicit Tagged(uint8_t tag) : tag_(tag) {}
  uint32_t ioRead(uint16_t, unsigned) override { return tag_; }
  void ioWrite(uint16_t, unsigned, uint32_t) override {}
  uint64_t memRead(uint64_t, unsigned) override { return tag_; }
  void memWrite(uint64_t, unsigned, uint64_t) override {}

 private:
  uint8_t tag_;
};

// The machine remembers the last fixed range an access reached; where two
// ranges overlap the earlier one answers, whichever was reached last, and a
// dynamic decode between them keeps its own answer.
TEST_F(RememberedDecodeTest, FixedRangesAnswerInTheOrderMappedWhateverWasReachedLast) {
  Tagged first(0x11), overlapping(0x22), below(0x33);
  machine.mapIo(0x2F00, 0x2F0F, first);
  machine.mapIo(0x2F08, 0x2F17, overlapping);  // 0x2F08-0x2F0F stay the first's
  machine.mapIo(0x1F00, 0x1F00, below);
  machine.mapMemory(0xC0000000, 0xC000000F, first);
  machine.mapMemory(0xC0000008, 0xC0000017, overlapping);
  struct Step {
    uint64_t address;
    uint8_t tag;  // 0xFF: nothing answers
  };
  // Each sequence alternates between the ranges and the BARs (I/O at
  // 0x2000, memory at 0x90000000, both plain storage reading 0 here).
  const Step ports[] = {{0x2F10, 0x22}, {0x2F0C, 0x11}, {0x2F14, 0x22}, {0x2F08, 0x11}, {0x2010, 0x00},
                        {0x2F17, 0x22}, {0x1F00, 0x33}, {0x2F00, 0x11}, {0x2F18, 0xFF}, {0x2F0F, 0x11}};
  for (const Step& step : ports) {
    EXPECT_EQ(machine.ioRead(static_cast<uint16_t>(step.address), 1), step.tag) << std::hex << step.address;
  }
  const Step memory[] = {{0xC0000010, 0x22}, {0xC000000C, 0x11}, {0x90000010, 0x00}, {0xC0000008, 0x11},
                         {0xC0000017, 0x22}, {0xC0000018, 0xFF}, {0xC0000000, 0x11}};
  for (const Step& step : memory) {
    EXPECT_EQ(machine.memRead(step.address, 1), step.tag) << std::hex << step.address;
  }
  // A range mapped later in front of a remembered BAR decode takes over.
  ASSERT_EQ(machine.ioRead(0x2020, 1), 0x00u);
  machine.mapIo(0x2020, 0x2020, below);
  EXPECT_EQ(machine.ioRead(0x2020, 1), 0x33u);
}

// A decoder of two movable port blocks that counts how often it is asked.
class TwoPortBlocks : public DynamicDecoder {
 public:
  IoDevice* decodeIo(uint16_t port) override {
    DecodeSpan span;
    return decodeIoSpan(port, span);
  }
  MemoryDevice* decodeMemory(uint64_t) override { return nullptr; }
  IoDevice* decodeIoSpan(uint16_t port, DecodeSpan& span) override {
    ++decodes;
    if (span.claims(port, firstBase, firstBase + 0xFF)) return &first;
    if (span.claims(port, 0x3000, 0x30FF)) return &second;
    return nullptr;
  }
  const DecodeGeneration* generation() const override { return &generation_; }
  void moveFirst(uint16_t base) {
    firstBase = base;
    generation_.advance();
  }

  Tagged first{0x11}, second{0x22};
  uint16_t firstBase = 0x2000;
  unsigned decodes = 0;

 private:
  DecodeGeneration generation_;
};

// Ports of two decodes read in turn (the module's check that the ASIC
// decodes reads function 0's I/O block, then function 2's) are decoded once
// each, and neither remembered decode outlives a change of the decode.
TEST(RememberedDecodes, PortsOfTwoDecodesReadInTurnAreDecodedOnceEachUntilTheDecodeChanges) {
  Machine machine;
  TwoPortBlocks blocks;
  machine.addDynamicDecoder(blocks);
  for (int turn = 0; turn < 10; ++turn) {
    ASSERT_EQ(machine.ioRead(static_cast<uint16_t>(0x2000 + turn), 1), 0x11u);
    ASSERT_EQ(machine.ioRead(static_cast<uint16_t>(0x3004 + turn), 4), 0x22u);
  }
  EXPECT_EQ(blocks.decodes, 2u);
  // A third decode (a floating port) takes the place of the older one.
  EXPECT_EQ(machine.ioRead(0x4000, 1), 0xFFu);
  EXPECT_EQ(machine.ioRead(0x3000, 1), 0x22u);
  EXPECT_EQ(machine.ioRead(0x20FF, 1), 0x11u);
  EXPECT_EQ(blocks.decodes, 4u);
  // Both decodes remembered, then the first block moves: its old ports
  // float and its new ones answer, the second block's ports still do.
  ASSERT_EQ(machine.ioRead(0x3000, 1), 0x22u);
  blocks.moveFirst(0x5000);
  EXPECT_EQ(machine.ioRead(0x2000, 1), 0xFFu);
  EXPECT_EQ(machine.ioRead(0x5000, 1), 0x11u);
  EXPECT_EQ(machine.ioRead(0x3000, 1), 0x22u);
  EXPECT_EQ(machine.ioRead(0x2010, 1), 0xFFu);
}

// A remembered fixed range takes the short path only while nobody watches:
// an observer attached or removed between two accesses to it sees exactly
// the accesses made while it was attached, and every access is counted.
TEST_F(RememberedDecodeTest, AnObserverSeesEveryAccessToARememberedRangeWhileAttached) {
  struct Seen : AccessObserver {
    std::vector<std::pair<AccessKind, uint64_t>> accesses;
    void onAccess(const Access& access) override { accesses.emplace_back(access.kind, access.address); }
  };
  Tagged window(0x44);
  machine.mapMemory(0xC0000000, 0xC000000F, window);
  Seen seen;
  const uint64_t before = machine.accessCounts().total();
  ASSERT_EQ(machine.memRead(0xC0000000, 1), 0x44u);  // the range is remembered now
  machine.addObserver(seen);
  EXPECT_EQ(machine.memRead(0xC0000004, 4), 0x44u);
  machine.memWrite(0xC0000008, 1, 0);
  machine.removeObserver(seen);
  EXPECT_EQ(machine.memRead(0xC000000C, 1), 0x44u);
  machine.addObserver(seen);
  machine.memWrite(0xC000000F, 1, 0);
  const std::vector<std::pair<AccessKind, uint64_t>> expected = {{AccessKind::MemoryRead, 0xC0000004},
                                                                 {AccessKind::MemoryWrite, 0xC0000008},
                                                                 {AccessKind::MemoryWrite, 0xC000000F}};
  EXPECT_EQ(seen.accesses, expected);
  EXPECT_EQ(machine.accessCounts().total() - before, 5u);
}

}  // namespace
}  // namespace tvx::sim
