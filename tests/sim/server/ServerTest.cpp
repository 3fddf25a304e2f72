// The wiring of a whole server, through the processor's buses: configuration
// routing by both mechanisms, BAR decoding through the root port, the NVRAM
// paths sharing one store, the configuration port, CMOS and flash, and
// servers that share nothing. Each device's own behaviour is tested in
// tests/sim/devices.
#include "sim/server/Server.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace tvx::sim {
namespace {

// Drives servers through port and memory accesses and checks which device answers; a read that
// nothing claims returns all ones, and the tests use that to prove a path is closed. The root
// port's bus numbers come first, since functions on bus 1 cannot be configured by routed cycles
// without them. A BAR access then also needs an open root port window, forwarding enabled there
// and the function's own enable bit. Tests that need particular initial contents fill a
// ServerLayout and build their own server from it, beside the fixture's default one.
constexpr uint8_t kRp = 0x1C;  // root port device
constexpr uint8_t kRpFn = 2;   // root port function

// Keeps a copy of every reported cycle in order, so a test can compare them after the accesses.
// Tests remove it from the server before it goes out of scope.
class Recorder : public PciConfigObserver {
 public:
  void onConfigCycle(const PciConfigCycle& cycle) override { cycles.push_back(cycle); }
  std::vector<PciConfigCycle> cycles;
};

// Googletest builds a new fixture for each test, so every test starts with a closed root port and
// default device contents.
class ServerTest : public ::testing::Test {
 protected:
  ServerTest() : server(ServerLayout{}), m(server.machine()) {}

  // Bit 31 enables the cycle. Root port register 0x18 gives 0x80000000 | 0xE000 | 0x200 | 0x18 =
  // 0x8000E218. The mask drops the low two bits, which the data port supplies, and everything
  // above 0xFF, so extended registers need ecam().
  static uint32_t configAddress(uint8_t bus, uint8_t dev, uint8_t fn, uint16_t reg) {
    return 0x80000000u | uint32_t{bus} << 16 | uint32_t{dev} << 11 | uint32_t{fn} << 8 | (reg & 0xFCu);
  }
  uint32_t cf8Read(uint8_t bus, uint8_t dev, uint8_t fn, uint16_t reg, unsigned size = 4) {
    m.ioWrite(0xCF8, 4, configAddress(bus, dev, fn, reg));
    // The byte within the dword is chosen by the port: register 0x3D is addressed as 0x3C and read
    // at 0xCFD. An access must stay within one dword.
    return m.ioRead(static_cast<uint16_t>(0xCFC + (reg & 3)), size);
  }
  void cf8Write(uint8_t bus, uint8_t dev, uint8_t fn, uint16_t reg, unsigned size, uint32_t value) {
    m.ioWrite(0xCF8, 4, configAddress(bus, dev, fn, reg));
    m.ioWrite(static_cast<uint16_t>(0xCFC + (reg & 3)), size, value);
  }
  static uint64_t ecam(uint8_t bus, uint8_t dev, uint8_t fn, uint16_t reg) {
    // Each function has 4 KB, so registers up to 0xFFF fit. Bus 1, device 0, function 3, register
    // 0x806 is 0x80103806.
    return 0x80000000u + (uint64_t{bus} << 20 | uint64_t{dev} << 15 | uint64_t{fn} << 12 | reg);
  }
  uint32_t ecamRead(uint8_t bus, uint8_t dev, uint8_t fn, uint16_t reg, unsigned size = 4) {
    return static_cast<uint32_t>(m.memRead(ecam(bus, dev, fn, reg), size));
  }
  void ecamWrite(uint8_t bus, uint8_t dev, uint8_t fn, uint16_t reg, unsigned size, uint32_t value) {
    m.memWrite(ecam(bus, dev, fn, reg), size, value);
  }
  // Works before any bus numbers are set, because the root port itself sits on bus 0.
  void rootPort(uint16_t reg, unsigned size, uint32_t value) { ecamWrite(0, kRp, kRpFn, reg, size, value); }

  // Bus 1 behind the root port, I/O window 0x2000-0x2FFF, memory window
  // 0x90000000-0x90CFFFFF, prefetchable window closed, forwarding enabled.
  void openRootPort() {
    // From the low byte up: primary bus 0, secondary 1, subordinate 1.
    rootPort(0x18, 4, 0x00010100);
    // The low byte is the base and the high byte the limit, and their upper nibbles are address
    // bits 15 to 12. Equal bytes therefore still open 4 KB.
    rootPort(0x1C, 2, 0x2020);
    // The low half is the base and the high half the limit, in 1 MB steps: 0x9000 starts at
    // 0x90000000 and 0x90C0 ends at 0x90CFFFFF.
    rootPort(0x20, 4, 0x90C09000);
    // A base above its limit closes a window. Later tests close the other windows in the same way.
    rootPort(0x24, 4, 0x0000FFF0);
    rootPort(0x04, 2, 0x3);
  }
  // Places an ASIC function's BAR and sets its command register.
  void placeBar(uint8_t fn, unsigned bar, uint32_t base, uint16_t command) {
    // BAR 5, for example, is register 0x24. Command bit 0 enables I/O and bit 1 memory. The bus
    // numbers must already be set, or these writes reach no function.
    ecamWrite(1, 0, fn, static_cast<uint16_t>(0x10 + 4 * bar), 4, base);
    ecamWrite(1, 0, fn, 0x04, 2, command);
  }

  // Declared before m because members are initialised in declaration order and m refers to the
  // machine obtained from server.
  Server server;
  Machine& m;
};

TEST_F(ServerTest, BusNumbersGateTheAsicForBothMechanisms) {
  EXPECT_EQ(cf8Read(0, kRp, kRpFn, 0), 0xA3388086u);
  EXPECT_EQ(ecamRead(0, kRp, kRpFn, 0), 0xA3388086u);
  // With the secondary bus number still 0, nothing claims bus 1 by either mechanism.
  EXPECT_EQ(cf8Read(1, 0, 0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(ecamRead(1, 0, 0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(ecamRead(0, 0, 0, 0), 0xFFFFFFFFu) << "nothing else on bus 0";

  cf8Write(0, kRp, kRpFn, 0x18, 4, 0x00010100);
  EXPECT_EQ(cf8Read(1, 0, 0, 0), 0x5C411F9Au);
  EXPECT_EQ(ecamRead(1, 0, 0, 0), 0x5C411F9Au);
  EXPECT_EQ(ecamRead(1, 0, 1, 0), 0x0533102Bu);
  EXPECT_EQ(cf8Read(1, 0, 7, 0), 0x5C471F9Au);
  EXPECT_EQ(ecamRead(1, 1, 0, 0), 0xFFFFFFFFu) << "the ASIC is device 0 only";
  EXPECT_EQ(ecamRead(2, 0, 0, 0), 0xFFFFFFFFu) << "above subordinate";
  // Bit 7 of the header type marks a multi-function device.
  EXPECT_EQ(ecamRead(1, 0, 0, 0x0E, 1), 0x80u);

  // Forwarding of configuration cycles ignores the bridge's command register.
  EXPECT_EQ(cf8Read(0, kRp, kRpFn, 0x04, 2), 0u);
}

TEST_F(ServerTest, RootPortStartsWithItsPowerOnBusNumbers) {
  ServerLayout layout;
  // The same value the other tests write by hand, so bus 1 answers here without any configuration
  // write.
  layout.rootPort.busNumbers = 0x00010100;
  Server other(layout);
  EXPECT_EQ(other.machine().memRead(ecam(1, 0, 2, 0), 4), 0x5C421F9Au);
}

// The accesses before removal give six cycles, since the 8-byte read counts as two. The write that
// selects a CF8 address is no cycle of its own, and the read after removal must not appear.
TEST_F(ServerTest, ObserverSeesDecomposedCyclesOfBothMechanisms) {
  Recorder recorder;
  server.addConfigObserver(recorder);
  rootPort(0x18, 4, 0x00010100);
  (void)ecamRead(1, 0, 3, 0x806, 2);
  (void)cf8Read(1, 0, 5, 0x3D, 1);
  (void)m.memRead(ecam(1, 0, 6, 0x10), 8);
  // Bus 9 is beyond the subordinate bus, so the cycle is reported but not claimed.
  ecamWrite(9, 31, 7, 0xFFC, 4, 0x12345678);
  server.removeConfigObserver(recorder);
  (void)ecamRead(1, 0, 0, 0);

  struct Expected {
    PciConfigMechanism mechanism;
    uint8_t bus, device, function;
    uint16_t reg;
    unsigned size;
    uint32_t value;
    bool isWrite, claimed;
  };
  const Expected expected[] = {
      {PciConfigMechanism::Ecam, 0, kRp, kRpFn, 0x18, 4, 0x00010100, true, true},
      {PciConfigMechanism::Ecam, 1, 0, 3, 0x806, 2, 0x0000, false, true},
      {PciConfigMechanism::Cf8, 1, 0, 5, 0x3D, 1, 0x00, false, true},
      {PciConfigMechanism::Ecam, 1, 0, 6, 0x10, 4, 0x00000000, false, true},  // 8 bytes: two dwords
      {PciConfigMechanism::Ecam, 1, 0, 6, 0x14, 4, 0x00000000, false, true},
      {PciConfigMechanism::Ecam, 9, 31, 7, 0xFFC, 4, 0x12345678, true, false},
  };
  // Stops the test on a length mismatch, before the loop indexes both lists.
  ASSERT_EQ(recorder.cycles.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const PciConfigCycle& got = recorder.cycles[i];
    const Expected& want = expected[i];
    EXPECT_EQ(got.mechanism, want.mechanism) << i;
    EXPECT_EQ(got.bus, want.bus) << i;
    EXPECT_EQ(got.device, want.device) << i;
    EXPECT_EQ(got.function, want.function) << i;
    EXPECT_EQ(got.reg, want.reg) << i;
    EXPECT_EQ(got.size, want.size) << i;
    EXPECT_EQ(got.value, want.value) << i;
    EXPECT_EQ(got.isWrite, want.isWrite) << i;
    EXPECT_EQ(got.claimed, want.claimed) << i;
  }
}

TEST_F(ServerTest, BackdoorIgnoresRoutingAndIsNeitherCountedNorObserved) {
  Recorder recorder;
  server.addConfigObserver(recorder);
  const uint64_t before = m.accessCounts().total();
  // Bus numbers are still 0: routing cannot reach the ASIC, the backdoor can.
  server.pokeConfig({Server::kAsicWiredBus, 0, 3, 0x04}, 2, 0x0002);
  EXPECT_EQ(server.peekConfig({Server::kAsicWiredBus, 0, 3, 0x00}), 0x5C431F9Au);
  EXPECT_EQ(server.peekConfig({0, kRp, kRpFn, 0x00}), 0xA3388086u);
  EXPECT_EQ(server.peekConfig({Server::kAsicWiredBus, 1, 0, 0x00}), 0xFFFFFFFFu);
  EXPECT_EQ(m.accessCounts().total(), before);
  EXPECT_TRUE(recorder.cycles.empty());
  server.removeConfigObserver(recorder);

  // Once routing is open, an ordinary read finds the value poked earlier, so the backdoor and the
  // buses reach the same register.
  rootPort(0x18, 4, 0x00010100);
  EXPECT_EQ(ecamRead(1, 0, 3, 0x04, 2), 0x0002u);
}

TEST_F(ServerTest, IoBarsAnswerOnlyWhenTheRootPortForwards) {
  ServerLayout layout;
  // Layout fields take effect through the constructor, so they are filled in before the server is
  // built.
  layout.asic.resetSequence = 0x5A;
  Server s(layout);
  Machine& sm = s.machine();
  // Same address scheme as ecamWrite, but for the local server; the fixture's helpers would
  // configure the other one.
  auto write = [&](uint8_t bus, uint8_t dev, uint8_t fn, uint16_t reg, unsigned size, uint32_t value) {
    sm.memWrite(ecam(bus, dev, fn, reg), size, value);
  };
  write(0, kRp, kRpFn, 0x18, 4, 0x00010100);
  write(1, 0, 0, 0x10, 4, 0x2000);  // function 0 BAR0: 0x2000-0x20FF
  write(1, 0, 0, 0x04, 2, 0x1);
  write(1, 0, 2, 0x10, 4, 0x2100);  // function 2 BAR0: 0x2100-0x217F
  write(1, 0, 2, 0x04, 2, 0x1);

  // From here one condition at a time is missing while the BAR stays at 0x2000: first the window,
  // then root port forwarding, later the function's own enable, and last a window moved to
  // 0x3000-0x3FFF.
  EXPECT_EQ(sm.ioRead(0x2000, 4), 0xFFFFFFFFu) << "root port window not set up";
  write(0, kRp, kRpFn, 0x1C, 2, 0x2020);
  EXPECT_EQ(sm.ioRead(0x2000, 4), 0xFFFFFFFFu) << "root port I/O forwarding off";
  write(0, kRp, kRpFn, 0x04, 2, 0x1);

  EXPECT_EQ(sm.ioRead(0x2000, 4), 0x5C411F9Au);
  EXPECT_EQ(sm.ioRead(0x2100, 4), 0x5C421F9Au);
  EXPECT_EQ(sm.ioRead(0x2073, 1), 0x5Au) << "the scenario's reset-sequence register";
  sm.ioWrite(0x2073, 1, 0x03);
  // The port write and the direct accessor see one register, at offset 0x73 from the BAR.
  EXPECT_EQ(s.fn0IoRegister(0x73), 0x03);
  s.setFn0IoRegister(0x10, 0x44);
  EXPECT_EQ(sm.ioRead(0x2010, 1), 0x44u);

  write(1, 0, 0, 0x04, 2, 0x0);
  EXPECT_EQ(sm.ioRead(0x2000, 4), 0xFFFFFFFFu) << "function's own I/O enable off";
  write(1, 0, 0, 0x04, 2, 0x1);
  write(0, kRp, kRpFn, 0x1C, 2, 0x3030);
  EXPECT_EQ(sm.ioRead(0x2000, 4), 0xFFFFFFFFu) << "outside the moved window";
}

TEST_F(ServerTest, NvramWindowIsTheSharedStore) {
  openRootPort();
  placeBar(2, 5, 0x90100000, 0x2);
  server.nvram()[0x1234] = 0xAB;
  server.nvram()[0x1235] = 0xCD;
  // Bytes are little-endian: 0xAB at the lower offset is the low half of the result.
  EXPECT_EQ(m.memRead(0x90101234, 2), 0xCDABu);
  // Offset 0xBFFFC from the BAR. The top byte of the value, 0x11, lands at the highest offset,
  // 0xBFFFF.
  m.memWrite(0x901BFFFC, 4, 0x11223344);
  EXPECT_EQ(server.nvram()[0xBFFFF], 0x11);
  EXPECT_EQ(server.nvram()[0xBFFFC], 0x44);

  std::array<uint8_t, 4> block{};
  // Starts one byte before the stored pair and ends one after, so an unaligned block must not
  // shift or round its address.
  m.memReadBlock(0x90101233, block);
  EXPECT_EQ(block, (std::array<uint8_t, 4>{0x00, 0xAB, 0xCD, 0x00}));

  // Clears memory forwarding but keeps I/O forwarding, leaving the window and the BAR as they
  // were.
  rootPort(0x04, 2, 0x1);
  EXPECT_EQ(m.memRead(0x90101234, 2), 0xFFFFu) << "root port memory forwarding off";
}

TEST_F(ServerTest, PagedNvramRegistersReachTheStoreWithSeparatePages) {
  rootPort(0x18, 4, 0x00010100);
  // A page is 32 bytes, and byte k of page 0x123 holds 0x40 + k, so a value read back tells its
  // offset.
  for (std::size_t k = 0; k < 32; ++k) server.nvram()[0x123 * 32 + k] = static_cast<uint8_t>(0x40 + k);

  // Function 0's window through the PCI Express window: a 16-bit write at
  // 0xA6 sets both page bytes.
  ecamWrite(1, 0, 0, 0x8A6, 2, 0x0123);
  EXPECT_EQ(server.fn0NvramPage(), 0x0123);
  // The window starts at 0x880, so 0x89C is byte 0x1C of the page: 0x5C to 0x5F, lowest byte
  // first.
  EXPECT_EQ(ecamRead(1, 0, 0, 0x89C, 4), 0x5F5E5D5Cu);
  ecamWrite(1, 0, 0, 0x885, 1, 0xEE);
  EXPECT_EQ(server.nvram()[0x123 * 32 + 5], 0xEE);

  // The configuration port has its own page, still 0.
  EXPECT_EQ(server.configPortNvramPage(), 0);
  // A 16-bit write at 0x2E puts the low byte in the index port and the high byte in the data port:
  // index 0x07 gets 0x0B. The next two set page bytes 0xA6 to 0x23 and 0xA7 to 0x01.
  m.ioWrite(0x2E, 2, 0x0B07);  // logical device 0x0B
  m.ioWrite(0x2E, 2, 0x23A6);
  m.ioWrite(0x2E, 2, 0x01A7);
  EXPECT_EQ(server.configPortNvramPage(), 0x0123);
  // Index 0x85 is byte 5 of this port's window, which now shows the page where function 0 stored
  // 0xEE.
  m.ioWrite(0x2E, 1, 0x85);
  EXPECT_EQ(m.ioRead(0x2F, 1), 0xEEu) << "same byte as function 0's page";
  m.ioWrite(0x2F, 1, 0x99);
  EXPECT_EQ(ecamRead(1, 0, 0, 0x885, 1), 0x99u);

  server.setConfigPortNvramPage(0);
  EXPECT_EQ(server.fn0NvramPage(), 0x0123) << "page registers are separate";
}

// The root port is left as built, with its windows and forwarding never set up.
TEST_F(ServerTest, ConfigPortIsDecodedWithoutTheRootPort) {
  m.ioWrite(0x2E, 1, 0x22);
  m.ioWrite(0x2F, 1, 0x5A);
  EXPECT_EQ(m.ioRead(0x2E, 1), 0x22u);
  EXPECT_EQ(m.ioRead(0x2F, 1), 0x5Au);
}

TEST_F(ServerTest, VgaRangesReachTheAsicOnlyWithVgaEnable) {
  openRootPort();
  // Closing both windows after openRootPort keeps the bus numbers and forwarding bits, so VGA
  // enable is the one route left to test.
  rootPort(0x1C, 2, 0x00F0);        // I/O window closed
  rootPort(0x20, 4, 0x0000FFF0);    // memory window closed
  placeBar(1, 1, 0x000A0000, 0x2);  // function 1 BAR1, 16 KB at 0xA0000
  placeBar(4, 4, 0x000003C0, 0x1);  // function 4 BAR4, ports 0x3C0-0x3DF

  m.memWrite(0xA0010, 4, 0x12345678);
  m.ioWrite(0x3C4, 1, 0x21);
  EXPECT_EQ(m.memRead(0xA0010, 4), 0xFFFFFFFFu);
  EXPECT_EQ(m.ioRead(0x3C4, 1), 0xFFu);

  // Bit 3 of bridge control is VGA enable. The writes are repeated because the earlier ones never
  // reached the function.
  rootPort(0x3E, 2, 0x0008);
  m.memWrite(0xA0010, 4, 0x12345678);
  m.ioWrite(0x3C4, 1, 0x21);
  EXPECT_EQ(m.memRead(0xA0010, 4), 0x12345678u);
  EXPECT_EQ(m.ioRead(0x3C4, 1), 0x21u);
}

TEST_F(ServerTest, CmosStartsFromItsContentsAndStaysLive) {
  ServerLayout layout;
  layout.cmos[0x0F] = 0x0A;
  layout.cmos[kCmosBankSize] = 0x01;  // upper index 0x80: the debug-mode byte
  Server s(layout);
  Machine& sm = s.machine();
  // Bit 7 of port 0x70 is the NMI mask and not part of the index, so 0x8F selects byte 0x0F.
  sm.ioWrite(0x70, 1, 0x8F);
  EXPECT_EQ(sm.ioRead(0x71, 1), 0x0Au);
  sm.ioWrite(0x72, 1, 0x80);
  EXPECT_EQ(sm.ioRead(0x73, 1), 0x01u);
  sm.ioWrite(0x73, 1, 0x00);
  // The write through port 0x73 shows in the server's store, not just in what the port reads back.
  EXPECT_EQ(s.cmos()[kCmosBankSize], 0x00);
  ASSERT_EQ(s.cmos().size(), kCmosSize);
}

TEST_F(ServerTest, UartsLpcBridgeAndTheRtcAliasAreWired) {
  ServerLayout layout;
  layout.cmos[0x0B] = 0x02;
  layout.com2.busyPolls = 1;
  Server s(layout);
  Machine& sm = s.machine();
  sm.ioWrite(0x3F8, 1, 'a');
  sm.ioWrite(0x2F8, 1, 'b');
  // Both ports feed one transcript, in the order the characters were sent.
  EXPECT_EQ(s.serialTranscript().text(), "ab");
  // 0x60 is the two transmitter-empty bits of the line status register. The other port reads 0x00
  // because busyPolls makes its first poll report busy.
  EXPECT_EQ(sm.ioRead(0x3FD, 1), 0x60u);
  EXPECT_EQ(sm.ioRead(0x2FD, 1), 0x00u) << "COM2's transmitter is slow";

  // The LPC bridge answers configuration cycles at 0:31.0 (of the fixture's server).
  EXPECT_EQ(cf8Read(0, 31, 0, 0x00), 0xA3068086u);
  cf8Write(0, 31, 0, 0x82, 2, 0x0001);
  EXPECT_TRUE(server.lpcBridge().decodes(0x3F8));

  // Register 0x0B with the mask bit set, written through the alias; both data ports then read the
  // 0x02 placed in the layout.
  sm.ioWrite(0x74, 1, 0x8B);
  EXPECT_EQ(sm.ioRead(0x70, 1), 0x8Bu) << "0x74 and 0x70 are one index";
  EXPECT_EQ(sm.ioRead(0x75, 1), 0x02u);
  EXPECT_EQ(sm.ioRead(0x71, 1), 0x02u);
  sm.ioWrite(0x74, 1, 0x0D);
  // Bit 7 of register 0x0D reports valid RAM and time.
  EXPECT_EQ(sm.ioRead(0x71, 1), 0x80u) << "the battery is fine";
}

TEST_F(ServerTest, FlashIsReadOnlyAndWinsOverABar) {
  ServerLayout layout;
  layout.flash[kFlashSize - 16] = 0xEA;  // the reset vector at 0xFFFFFFF0
  layout.flash[0] = 0x5A;
  Server s(layout);
  Machine& sm = s.machine();
  auto write = [&](uint8_t bus, uint8_t dev, uint8_t fn, uint16_t reg, unsigned size, uint32_t value) {
    sm.memWrite(ecam(bus, dev, fn, reg), size, value);
  };
  // Function 1's 16 MB BAR0 at 0xFF000000 covers the flash; the root port's
  // prefetchable window forwards 0xFF000000-0xFFFFFFFF.
  write(0, kRp, kRpFn, 0x18, 4, 0x00010100);
  // The ordinary memory window is closed, so accesses to the BAR pass through the prefetchable
  // one.
  write(0, kRp, kRpFn, 0x20, 4, 0x0000FFF0);
  write(0, kRp, kRpFn, 0x24, 4, 0xFFF0FF00);
  write(0, kRp, kRpFn, 0x04, 2, 0x2);
  write(1, 0, 1, 0x10, 4, 0xFF000000);
  write(1, 0, 1, 0x04, 2, 0x2);

  sm.memWrite(0xFF000100, 4, 0xDEADBEEF);
  EXPECT_EQ(sm.memRead(0xFF000100, 4), 0xDEADBEEFu) << "below the flash the BAR decodes";
  EXPECT_EQ(sm.memRead(0xFFFFFFF0, 1), 0xEAu);
  // Offset 0 holds 0x5A and its neighbour was never set, so it reads as erased flash, 0xFF.
  EXPECT_EQ(sm.memRead(0xFF800000, 2), 0xFF5Au);
  // Both writes hit flash addresses that the BAR also covers. The reads below must still return
  // the original bytes.
  sm.memWrite(0xFFFFFFF0, 1, 0x90);
  sm.memWrite(0xFF800000, 4, 0);
  EXPECT_EQ(sm.memRead(0xFFFFFFF0, 1), 0xEAu);
  EXPECT_EQ(sm.memRead(0xFF800000, 4), 0xFFFFFF5Au);
}

TEST_F(ServerTest, ServersShareNoState) {
  Server other{ServerLayout{}};
  server.nvram()[0] = 0x42;
  // Index 0x10 and data 0x77 in one 16-bit write, so CMOS byte 0x10 changes in the fixture's
  // server and must stay 0 in the other.
  m.ioWrite(0x70, 2, 0x7710);
  server.pokeConfig({0, kRp, kRpFn, 0x18}, 4, 0x00010100);
  EXPECT_EQ(other.nvram()[0], 0x00);
  EXPECT_EQ(other.cmos()[0x10], 0x00);
  EXPECT_EQ(other.peekConfig({0, kRp, kRpFn, 0x18}), 0u);
  // The bus numbers were poked into the fixture's root port, so bus 1 of the other server stays
  // unreachable.
  EXPECT_EQ(other.machine().memRead(ecam(1, 0, 0, 0), 4), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace tvx::sim
