// RootPort: bridge registers and which cycles the bridge forwards.
#include "sim/devices/RootPort.h"

#include <gtest/gtest.h>

#include <vector>

namespace tvx::sim {
namespace {

TEST(RootPort, HeaderAndHardwiredBits) {
  RootPortLayout layout;
  // The bytes run primary, secondary, subordinate from the low end, so 0x00030200 means primary
  // bus 0, secondary bus 2 and subordinate bus 3. The two getters below must return that 2 and 3.
  layout.busNumbers = 0x00030200;
  RootPort port(layout, 1);
  EXPECT_EQ(port.configRead(0x00, 4), 0xA3388086u);
  EXPECT_EQ(port.configRead(0x0E, 1), 0x01u);
  EXPECT_EQ(port.configRead(RootPort::kBusNumbers, 4), 0x00030200u);
  EXPECT_EQ(port.secondaryBusNumber(), 2);
  EXPECT_EQ(port.subordinateBusNumber(), 3);

  // Writes to the ID and header type are dropped. The dword at 0x0C covers the header type as its
  // third byte (0x0E), so a wide write must not reach it either.
  port.configWrite(0x00, 4, 0);
  port.configWrite(0x0C, 4, 0);
  EXPECT_EQ(port.configRead(0x00, 4), 0xA3388086u);
  EXPECT_EQ(port.configRead(0x0E, 1), 0x01u);

  // Base/limit low nibbles are hardwired to 0; the rest are plain storage.
  port.configWrite(RootPort::kIoBase, 2, 0xFFFF);
  port.configWrite(RootPort::kMemoryBase, 4, 0xFFFFFFFF);
  port.configWrite(RootPort::kPrefetchableBase, 4, 0xFFFFFFFF);
  port.configWrite(0x30, 4, 0x12345678);
  port.configWrite(RootPort::kBridgeControl, 2, 0xFFFF);
  // I/O base and limit are one byte each, so each byte of 0xFFFF loses its low nibble. The memory
  // pairs are 16 bits each, so each half reads back as 0xFFF0.
  EXPECT_EQ(port.configRead(RootPort::kIoBase, 2), 0xF0F0u);
  EXPECT_EQ(port.configRead(RootPort::kMemoryBase, 4), 0xFFF0FFF0u);
  EXPECT_EQ(port.configRead(RootPort::kPrefetchableBase, 4), 0xFFF0FFF0u);
  EXPECT_EQ(port.configRead(0x30, 4), 0x12345678u);
  EXPECT_EQ(port.configRead(RootPort::kBridgeControl, 2), 0xFFFFu);
}

struct RegisterWrite {
  uint16_t reg;
  unsigned size;
  uint32_t value;
};

struct ForwardCase {
  const char* name;
  // Applied in list order to a fresh port, so a case must list everything it needs, closed windows
  // included.
  std::vector<RegisterWrite> writes;
  bool io;  // check a port (else a memory address)
  // Wide enough for an address above 4 GiB; a port number is narrowed to 16 bits before the check.
  uint64_t at;
  bool forwarded;
};

TEST(RootPort, ForwardsInsideWindowsUnderCommandBits) {
  const uint16_t cmd = RootPort::kCommand;
  const uint16_t bctl = RootPort::kBridgeControl;
  // At power-on base and limit are 0, which is a window at 0-0xFFF (I/O)
  // and 0-0xFFFFF (memory); the cases close the windows they don't use.
  const RegisterWrite closeIo{RootPort::kIoBase, 2, 0x00F0};
  // The low half is the base and the high half the limit: base 0xFFF00000 lies above limit
  // 0x000FFFFF, so no address fits. closeIo does the same with bytes, base 0xF000 above limit
  // 0x0FFF.
  const RegisterWrite closeMemory{RootPort::kMemoryBase, 4, 0x0000FFF0};
  const RegisterWrite closePrefetchable{RootPort::kPrefetchableBase, 4, 0x0000FFF0};
  // Base and limit bytes are both 0x20, which gives 0x2000-0x2FFF because the limit's missing low
  // 12 bits count as ones.
  const RegisterWrite ioWindow{RootPort::kIoBase, 2, 0x2020};
  // Base 0x9000 and limit 0x90C0 give 0x90000000-0x90CFFFFF; here the low 20 bits of the limit
  // count as ones.
  const RegisterWrite memoryWindow{RootPort::kMemoryBase, 4, 0x90C09000};

  // Command bit 0 enables I/O and bit 1 memory; the cases that expect a refusal for a missing bit
  // set the other one, to show that it doesn't help. Bridge control 8 is VGA Enable. The case
  // above 4 GiB uses 0x190000000, whose low 32 bits equal the window's base, so a comparison cut
  // to 32 bits would wrongly forward it.
  const ForwardCase cases[] = {
      {"io window start", {ioWindow, {cmd, 2, 1}}, true, 0x2000, true},
      {"io window end (limit | 0xFFF)", {ioWindow, {cmd, 2, 1}}, true, 0x2FFF, true},
      {"io past window", {ioWindow, {cmd, 2, 1}}, true, 0x3000, false},
      {"io below window", {ioWindow, {cmd, 2, 1}}, true, 0x1FFF, false},
      {"io without command bit 0", {ioWindow, {cmd, 2, 2}}, true, 0x2000, false},
      {"io window closed (base > limit)", {{RootPort::kIoBase, 2, 0x2030}, {cmd, 2, 1}}, true, 0x3000, false},
      {"memory window start", {memoryWindow, closePrefetchable, {cmd, 2, 2}}, false, 0x90000000, true},
      {"memory window end (limit | 0xFFFFF)", {memoryWindow, closePrefetchable, {cmd, 2, 2}}, false, 0x90CFFFFF, true},
      {"memory past window", {memoryWindow, closePrefetchable, {cmd, 2, 2}}, false, 0x90D00000, false},
      {"memory without command bit 1", {memoryWindow, closePrefetchable, {cmd, 2, 1}}, false, 0x90000000, false},
      {"memory above 4 GiB", {memoryWindow, closePrefetchable, {cmd, 2, 2}}, false, 0x190000000, false},
      {"prefetchable window",
       {closeMemory, {RootPort::kPrefetchableBase, 4, 0xA000A000}, {cmd, 2, 2}},
       false,
       0xA00FFFFF,
       true},
      {"prefetchable window closed",
       {closeMemory, {RootPort::kPrefetchableBase, 4, 0xA000A010}, {cmd, 2, 2}},
       false,
       0xA0100000,
       false},
      {"vga io without vga enable", {closeIo, {cmd, 2, 3}}, true, 0x3C0, false},
      {"vga io 0x3B0", {closeIo, {bctl, 2, 8}, {cmd, 2, 1}}, true, 0x3B0, true},
      {"vga io 0x3BB", {closeIo, {bctl, 2, 8}, {cmd, 2, 1}}, true, 0x3BB, true},
      {"vga io 0x3BC is not vga", {closeIo, {bctl, 2, 8}, {cmd, 2, 1}}, true, 0x3BC, false},
      {"vga io 0x3DF", {closeIo, {bctl, 2, 8}, {cmd, 2, 1}}, true, 0x3DF, true},
      {"vga io 0x3E0 is not vga", {closeIo, {bctl, 2, 8}, {cmd, 2, 1}}, true, 0x3E0, false},
      {"vga io needs command bit 0", {closeIo, {bctl, 2, 8}, {cmd, 2, 2}}, true, 0x3C0, false},
      {"vga memory without vga enable", {closeMemory, closePrefetchable, {cmd, 2, 3}}, false, 0xA0000, false},
      {"vga memory", {closeMemory, closePrefetchable, {bctl, 2, 8}, {cmd, 2, 2}}, false, 0xBFFFF, true},
      {"vga memory 0xC0000 is not vga",
       {closeMemory, closePrefetchable, {bctl, 2, 8}, {cmd, 2, 2}},
       false,
       0xC0000,
       false},
  };
  for (const ForwardCase& c : cases) {
    RootPort port(RootPortLayout{}, 1);
    for (const RegisterWrite& w : c.writes) port.configWrite(w.reg, w.size, w.value);
    const bool forwarded = c.io ? port.forwardsIo(static_cast<uint16_t>(c.at)) : port.forwardsMemory(c.at);
    EXPECT_EQ(forwarded, c.forwarded) << c.name;
  }
}

TEST(RootPort, PowerOnWindowsAreBaseZeroAndForwardNothingUntilEnabled) {
  RootPort port(RootPortLayout{}, 1);
  // Both addresses lie inside the power-on windows, so only the clear command bits stop them.
  EXPECT_FALSE(port.forwardsIo(0x0100));
  EXPECT_FALSE(port.forwardsMemory(0x1000));
  port.configWrite(RootPort::kCommand, 2, 3);
  EXPECT_TRUE(port.forwardsIo(0x0FFF));
  EXPECT_FALSE(port.forwardsIo(0x1000));
  EXPECT_TRUE(port.forwardsMemory(0xFFFFF));
  // One past each end: a limit of 0 still reaches 0xFFF for I/O and 0xFFFFF for memory, so zeroed
  // registers don't close a window.
  EXPECT_FALSE(port.forwardsMemory(0x100000));
}

}  // namespace
}  // namespace tvx::sim
