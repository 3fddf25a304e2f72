// The video function's VGA core and its own registers: the attribute
// flip-flop, the DAC's auto-increment, CRT write protection, mono and colour
// addresses, the planes as the sequencer and graphics controller route them,
// the write modes, the legacy path through the root port's VGA Enable, the
// configuration window and the cold-reset mask.
#include <gtest/gtest.h>

#include "sim/boot/Scenario.h"
#include "sim/devices/Vga.h"
#include "sim/devices/VgaFunctionRegisters.h"
#include "sim/server/Server.h"

namespace tvx::sim {
namespace {

void indexed(Vga& vga, uint16_t port, uint8_t index, uint8_t value) {
  vga.writeByte(port, index);
  vga.writeByte(static_cast<uint16_t>(port + 1), value);
}

TEST(VgaTest, TheAttributeFlipFlopAlternatesIndexAndDataAndStatus1ResetsIt) {
  Vga vga;
  vga.writeByte(0x3C2, 0x01);  // colour addresses
  vga.writeByte(0x3C0, 0x02);  // index
  vga.writeByte(0x3C0, 0x3A);  // data
  vga.writeByte(0x3C0, 0x23);  // index, palette address source set
  EXPECT_EQ(vga.state().attribute[2], 0x3A);
  EXPECT_EQ(vga.readByte(0x3C0), 0x23);

  vga.readByte(0x3DA);         // back to "index"
  vga.writeByte(0x3C0, 0x04);  // an index again, not data for register 3
  vga.writeByte(0x3C0, 0x15);
  EXPECT_EQ(vga.state().attribute[3], 0x00);
  EXPECT_EQ(vga.state().attribute[4], 0x15);
  EXPECT_EQ(vga.readByte(0x3C1), 0x15);
  EXPECT_EQ(vga.state().attributeIndex & 0x20, 0x00);
}

TEST(VgaTest, TheDacMovesThroughEntriesAndComponentsAndKeepsSixBits) {
  Vga vga;
  vga.writeByte(0x3C8, 5);
  for (uint8_t level : {0x01, 0x02, 0xFF, 0x04, 0x05, 0x06}) vga.writeByte(0x3C9, level);
  EXPECT_EQ(vga.state().dac[5], (std::array<uint8_t, 3>{0x01, 0x02, 0x3F}));
  EXPECT_EQ(vga.state().dac[6], (std::array<uint8_t, 3>{0x04, 0x05, 0x06}));
  EXPECT_EQ(vga.readByte(0x3C8), 7);
  EXPECT_EQ(vga.readByte(0x3C7), 0x00);  // last index written was the write index

  vga.writeByte(0x3C7, 6);
  EXPECT_EQ(vga.readByte(0x3C7), 0x03);
  EXPECT_EQ(vga.readByte(0x3C9), 0x04);
  EXPECT_EQ(vga.readByte(0x3C9), 0x05);
  EXPECT_EQ(vga.readByte(0x3C9), 0x06);
  EXPECT_EQ(vga.readByte(0x3C9), 0x00);  // entry 7
  EXPECT_EQ(vga.readByte(0x3C6), 0xFF);  // pixel mask at power-on
}

TEST(VgaTest, CrtRegisters0To7AreProtectedWhileRegister11Bit7IsSet) {
  Vga vga;
  vga.writeByte(0x3C2, 0x01);
  indexed(vga, 0x3D4, 0x01, 0x4F);
  indexed(vga, 0x3D4, 0x07, 0x1F);
  indexed(vga, 0x3D4, 0x11, 0x8E);
  indexed(vga, 0x3D4, 0x01, 0x22);
  indexed(vga, 0x3D4, 0x07, 0x00);  // only the line-compare bit 4 goes through
  indexed(vga, 0x3D4, 0x08, 0x33);
  EXPECT_EQ(vga.state().crtc[0x01], 0x4F);
  EXPECT_EQ(vga.state().crtc[0x07], 0x0F);
  EXPECT_EQ(vga.state().crtc[0x08], 0x33);
}

TEST(VgaTest, MiscOutputBit0MovesTheCrtControllerBetweenMonoAndColourAddresses) {
  Vga vga;
  EXPECT_NE(vga.decodeIo(0x3B4), nullptr);
  EXPECT_EQ(vga.decodeIo(0x3D4), nullptr);
  indexed(vga, 0x3B4, 0x0C, 0x12);
  vga.writeByte(0x3C2, 0x67);
  EXPECT_EQ(vga.decodeIo(0x3B4), nullptr);
  EXPECT_NE(vga.decodeIo(0x3D4), nullptr);
  EXPECT_NE(vga.decodeIo(0x3DE), nullptr);  // the extension registers answer either way
  EXPECT_EQ(vga.readByte(0x3CC), 0x67);
  vga.writeByte(0x3D4, 0x0C);
  EXPECT_EQ(vga.readByte(0x3D5), 0x12);
}

struct RoutingCase {
  const char* name;
  uint8_t mapMask;     // sequencer 2
  uint8_t memoryMode;  // sequencer 4
  uint8_t readMap;     // graphics 4
  uint8_t mode;        // graphics 5
  uint8_t misc;        // graphics 6
  uint64_t address;
  std::vector<std::pair<unsigned, uint32_t>> written;  // planes and plane addresses the byte lands at
  bool decoded;
};

// Test listings name a case by its name.
void PrintTo(const RoutingCase& c, std::ostream* out) {
  *out << c.name;
}

class VgaRoutingTest : public ::testing::TestWithParam<RoutingCase> {};

TEST_P(VgaRoutingTest, AWriteLandsInThePlanesTheRegistersSelectAndReadsBack) {
  const RoutingCase& c = GetParam();
  Vga vga;
  indexed(vga, 0x3C4, 2, c.mapMask);
  indexed(vga, 0x3C4, 4, c.memoryMode);
  indexed(vga, 0x3CE, 4, c.readMap);
  indexed(vga, 0x3CE, 5, c.mode);
  indexed(vga, 0x3CE, 6, c.misc);
  indexed(vga, 0x3CE, 8, 0xFF);

  ASSERT_EQ(vga.decodeMemory(c.address) != nullptr, c.decoded);
  if (!c.decoded) return;
  vga.memWrite(c.address, 1, 0xA7);

  std::size_t landed = 0;
  for (unsigned plane = 0; plane < 4; ++plane) {
    for (uint32_t at = 0; at < VgaState::kPlaneSize; ++at) {
      if (vga.state().plane(plane, at) == 0) continue;
      ++landed;
      EXPECT_NE(std::find(c.written.begin(), c.written.end(), std::pair<unsigned, uint32_t>{plane, at}),
                c.written.end())
          << "plane " << plane << " address " << at;
    }
  }
  EXPECT_EQ(landed, c.written.size());
  EXPECT_EQ(vga.memRead(c.address, 1), 0xA7u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VgaRoutingTest,
    ::testing::Values(
        // The text mode: odd/even, planes 0 and 1 at 0xB8000.
        RoutingCase{"TextCharacter", 0x03, 0x02, 0x00, 0x10, 0x0E, 0xB8000 + 162, {{0, 162}}, true},
        RoutingCase{"TextAttribute", 0x03, 0x02, 0x00, 0x10, 0x0E, 0xB8000 + 163, {{1, 162}}, true},
        // Odd/even with every plane enabled: the even pair or the odd pair.
        RoutingCase{"OddEvenAllPlanes", 0x0F, 0x02, 0x00, 0x10, 0x0E, 0xB8003, {{1, 2}, {3, 2}}, true},
        // The font load: plane 2 alone, sequential, at 0xA0000.
        RoutingCase{"FontPlane", 0x04, 0x07, 0x02, 0x00, 0x00, 0xA0000 + 0x41 * 32 + 5, {{2, 0x41 * 32 + 5}}, true},
        RoutingCase{"Chain4", 0x0F, 0x0E, 0x00, 0x40, 0x05, 0xA0006, {{2, 4}}, true},
        RoutingCase{"OutsideTheTextWindow", 0x03, 0x02, 0x00, 0x10, 0x0E, 0xB7FFF, {}, false},
        RoutingCase{"MonoWindow", 0x03, 0x02, 0x00, 0x10, 0x0A, 0xB0000, {{0, 0}}, true},
        RoutingCase{"AboveTheMonoWindow", 0x03, 0x02, 0x00, 0x10, 0x0A, 0xB8000, {}, false}),
    [](const ::testing::TestParamInfo<RoutingCase>& test) { return std::string(test.param.name); });

struct WriteModeCase {
  const char* name;
  uint8_t mode;                   // graphics 5
  uint8_t setReset;               // graphics 0
  uint8_t enable;                 // graphics 1
  uint8_t rotate;                 // graphics 3 (rotate count and function)
  uint8_t bitMask;                // graphics 8
  uint8_t value;                  // the byte written
  std::array<uint8_t, 4> planes;  // each plane afterwards
};

// Test listings name a case by its name.
void PrintTo(const WriteModeCase& c, std::ostream* out) {
  *out << c.name;
}

class VgaWriteModeTest : public ::testing::TestWithParam<WriteModeCase> {};

TEST_P(VgaWriteModeTest, CombinesTheByteWithTheLatchesAsTheModeSays) {
  const WriteModeCase& c = GetParam();
  Vga vga;
  indexed(vga, 0x3C4, 4, 0x06);  // sequential, every plane
  indexed(vga, 0x3C4, 2, 0x0F);
  indexed(vga, 0x3CE, 6, 0x04);  // 0xA0000, 64 KiB
  indexed(vga, 0x3CE, 8, 0xFF);
  vga.memWrite(0xA0010, 1, 0xF0);  // every plane holds 0xF0
  vga.memRead(0xA0010, 1);         // and the latches load it
  indexed(vga, 0x3CE, 0, c.setReset);
  indexed(vga, 0x3CE, 1, c.enable);
  indexed(vga, 0x3CE, 3, c.rotate);
  indexed(vga, 0x3CE, 5, c.mode);
  indexed(vga, 0x3CE, 8, c.bitMask);

  vga.memWrite(0xA0010, 1, c.value);

  for (unsigned plane = 0; plane < 4; ++plane) EXPECT_EQ(vga.state().plane(plane, 0x10), c.planes[plane]) << plane;
}

INSTANTIATE_TEST_SUITE_P(
    Modes, VgaWriteModeTest,
    ::testing::Values(
        WriteModeCase{"Mode0BitMask", 0x00, 0x00, 0x00, 0x00, 0x0F, 0x5A, {0xFA, 0xFA, 0xFA, 0xFA}},
        WriteModeCase{"Mode0SetReset", 0x00, 0x05, 0x03, 0x00, 0xFF, 0x5A, {0xFF, 0x00, 0x5A, 0x5A}},
        WriteModeCase{"Mode0RotateXor", 0x00, 0x00, 0x00, 0x1C, 0xFF, 0x01, {0xE0, 0xE0, 0xE0, 0xE0}},
        WriteModeCase{"Mode1CopiesTheLatches", 0x01, 0x00, 0x00, 0x00, 0x00, 0x12, {0xF0, 0xF0, 0xF0, 0xF0}},
        WriteModeCase{"Mode2ColourFromTheByte", 0x02, 0x00, 0x00, 0x00, 0x3C, 0x09, {0xFC, 0xC0, 0xC0, 0xFC}},
        WriteModeCase{"Mode3MaskFromTheByte", 0x03, 0x0A, 0x00, 0x00, 0xF0, 0x3C, {0xC0, 0xF0, 0xC0, 0xF0}}),
    [](const ::testing::TestParamInfo<WriteModeCase>& test) { return std::string(test.param.name); });

// A block write (the module's CopyMem into the window) must leave the
// planes exactly as the same bytes written one at a time: each case sets a
// routing and a write mode, loads the latches, then writes 0x2345 bytes from
// just below the window's end of a page run, across 4 KiB boundaries, and
// (where the case starts it there) past the window's end.
struct BlockWriteCase {
  const char* name;
  uint8_t mapMask;     // sequencer 2
  uint8_t memoryMode;  // sequencer 4
  uint8_t mode;        // graphics 5
  uint8_t misc;        // graphics 6
  uint8_t rotate;      // graphics 3
  uint8_t bitMask;     // graphics 8
  uint64_t address;    // where the block starts
};

void PrintTo(const BlockWriteCase& c, std::ostream* out) {
  *out << c.name;
}

class VgaBlockWriteTest : public ::testing::TestWithParam<BlockWriteCase> {};

TEST_P(VgaBlockWriteTest, LeavesThePlanesAsByteByByteWritesDo) {
  const BlockWriteCase& c = GetParam();
  std::vector<uint8_t> block(0x2345);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
  auto prepared = [&](Vga& vga) {
    indexed(vga, 0x3C4, 2, 0x0F);
    indexed(vga, 0x3C4, 4, 0x06);
    indexed(vga, 0x3CE, 6, 0x00);
    indexed(vga, 0x3CE, 8, 0xFF);
    for (uint64_t at = 0xA0000; at < 0xA0000 + 0x3000; ++at) vga.memWrite(at, 1, (at * 13) & 0xFF);
    vga.memRead(0xA0123, 1);  // latches that differ by plane
    indexed(vga, 0x3C4, 2, c.mapMask);
    indexed(vga, 0x3C4, 4, c.memoryMode);
    indexed(vga, 0x3CE, 5, c.mode);
    indexed(vga, 0x3CE, 6, c.misc);
    indexed(vga, 0x3CE, 3, c.rotate);
    indexed(vga, 0x3CE, 8, c.bitMask);
    indexed(vga, 0x3CE, 0, 0x05);
    indexed(vga, 0x3CE, 1, 0x03);
  };
  Vga byBlock;
  Vga byByte;
  prepared(byBlock);
  prepared(byByte);
  byBlock.memWriteBlock(c.address, block);
  for (std::size_t i = 0; i < block.size(); ++i) byByte.memWrite(c.address + i, 1, block[i]);
  EXPECT_TRUE(byBlock.state().planes == byByte.state().planes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VgaBlockWriteTest,
    ::testing::Values(BlockWriteCase{"TextOddEven", 0x03, 0x02, 0x10, 0x0E, 0x00, 0xFF, 0xB8000 + 0x7F1},
                      BlockWriteCase{"OddEvenAllPlanesPastTheWindow", 0x0F, 0x02, 0x10, 0x0E, 0x00, 0xFF,
                                     0xB8000 + 0x6FF1},
                      BlockWriteCase{"FontPlaneSequential", 0x04, 0x07, 0x00, 0x00, 0x00, 0xFF, 0xA0000 + 0xFFF},
                      BlockWriteCase{"Chain4", 0x0F, 0x0E, 0x40, 0x05, 0x00, 0xFF, 0xA0003},
                      BlockWriteCase{"Mode0SetResetRotateAnd", 0x0F, 0x06, 0x00, 0x04, 0x0B, 0x3C, 0xA0FFE},
                      BlockWriteCase{"Mode1Latches", 0x0B, 0x06, 0x01, 0x04, 0x00, 0x00, 0xA0010},
                      BlockWriteCase{"Mode2Colours", 0x0F, 0x06, 0x02, 0x04, 0x10, 0x5A, 0xA1001},
                      BlockWriteCase{"Mode3ByteMask", 0x0F, 0x06, 0x03, 0x04, 0x1A, 0xF0, 0xA0800},
                      BlockWriteCase{"WrapsAt64KiBOf128KiBWindow", 0x0F, 0x06, 0x00, 0x00, 0x00, 0xFF, 0xAF000},
                      BlockWriteCase{"StartsBelowTheWindow", 0x03, 0x02, 0x10, 0x0E, 0x00, 0xFF, 0xB8000 - 0x100}),
    [](const ::testing::TestParamInfo<BlockWriteCase>& test) { return std::string(test.param.name); });

// A block read (the module's CopyMem out of the window) returns what the
// same bytes read one at a time return and leaves the latches as the last
// of those reads does: each case sets a routing and a read mode over planes
// that differ, then reads 0x2345 bytes across 4 KiB boundaries (and, where
// the case starts it there, past the window's edges).
struct BlockReadCase {
  const char* name;
  uint8_t memoryMode;  // sequencer 4
  uint8_t readMap;     // graphics 4
  uint8_t mode;        // graphics 5
  uint8_t misc;        // graphics 6
  uint64_t address;    // where the block starts
};

void PrintTo(const BlockReadCase& c, std::ostream* out) {
  *out << c.name;
}

class VgaBlockReadTest : public ::testing::TestWithParam<BlockReadCase> {};

TEST_P(VgaBlockReadTest, ReturnsWhatByteByByteReadsDoAndLeavesTheirLatches) {
  const BlockReadCase& c = GetParam();
  auto prepared = [&](Vga& vga) {
    indexed(vga, 0x3C4, 4, 0x06);  // sequential: each plane on its own
    indexed(vga, 0x3CE, 6, 0x00);
    indexed(vga, 0x3CE, 8, 0xFF);
    for (uint8_t plane = 0; plane < 4; ++plane) {
      indexed(vga, 0x3C4, 2, static_cast<uint8_t>(1u << plane));
      for (uint64_t at = 0xA0000; at < 0xC0000; at += 3) vga.memWrite(at, 1, (at * (plane + 3)) & 0xFF);
    }
    indexed(vga, 0x3C4, 4, c.memoryMode);
    indexed(vga, 0x3CE, 4, c.readMap);
    indexed(vga, 0x3CE, 5, c.mode);
    indexed(vga, 0x3CE, 6, c.misc);
    indexed(vga, 0x3CE, 2, 0x05);  // colour compare
    indexed(vga, 0x3CE, 7, 0x0D);  // colour don't care
  };
  Vga byBlock;
  Vga byByte;
  prepared(byBlock);
  prepared(byByte);
  std::vector<uint8_t> block(0x2345);
  ASSERT_TRUE(byBlock.memReadBlock(c.address, block));
  std::vector<uint8_t> bytes(block.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(byByte.memRead(c.address + i, 1));
  EXPECT_EQ(block, bytes);
  EXPECT_EQ(byBlock.state().latches, byByte.state().latches);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VgaBlockReadTest,
    ::testing::Values(BlockReadCase{"TextOddEven", 0x02, 0x00, 0x10, 0x0E, 0xB8000 + 0x7F1},
                      BlockReadCase{"OddEvenUpperPairPastTheWindow", 0x02, 0x02, 0x10, 0x0E, 0xB8000 + 0x6FF1},
                      BlockReadCase{"FontPlaneSequential", 0x06, 0x02, 0x00, 0x04, 0xA0FFF},
                      BlockReadCase{"Chain4", 0x0E, 0x00, 0x40, 0x05, 0xA0003},
                      BlockReadCase{"ReadMode1Compare", 0x06, 0x00, 0x08, 0x04, 0xA1001},
                      BlockReadCase{"WrapsAt64KiBOf128KiBWindow", 0x06, 0x03, 0x00, 0x00, 0xAF000},
                      BlockReadCase{"StartsBelowTheWindow", 0x02, 0x00, 0x10, 0x0E, 0xB8000 - 0x100}),
    [](const ::testing::TestParamInfo<BlockReadCase>& test) { return std::string(test.param.name); });

TEST(VgaTest, ReadMode1ComparesThePlanesWithTheColour) {
  Vga vga;
  indexed(vga, 0x3C4, 4, 0x06);
  indexed(vga, 0x3CE, 6, 0x04);
  indexed(vga, 0x3CE, 8, 0xFF);
  for (unsigned plane = 0; plane < 4; ++plane) {
    indexed(vga, 0x3C4, 2, static_cast<uint8_t>(1u << plane));
    vga.memWrite(0xA0000, 1, plane == 1 ? 0x0F : 0x33);
  }
  indexed(vga, 0x3CE, 5, 0x08);
  indexed(vga, 0x3CE, 2, 0x02);  // colour: plane 1 set, the others clear
  indexed(vga, 0x3CE, 7, 0x03);  // compare planes 0 and 1 only
  // Bits where plane 0 is 0 and plane 1 is 1: ~0x33 & 0x0F.
  EXPECT_EQ(vga.memRead(0xA0000, 1), 0x0Cu);
}

// The server: legacy cycles reach the video function only through the root
// port's VGA Enable and the function's own decode enables.
class VgaPathTest : public ::testing::Test {
 protected:
  VgaPathTest() : server(defaultScenario().server) {
    server.pokeConfig({0, 0x1C, 2, 0x18}, 4, 0x00010100);
    server.pokeConfig({0, 0x1C, 2, 0x04}, 2, 0x0003);
    // The bridge's own windows away from the legacy ranges: I/O 0x2000-0x2FFF,
    // memory and prefetchable memory closed (base above limit).
    server.pokeConfig({0, 0x1C, 2, 0x1C}, 2, 0x2020);
    server.pokeConfig({0, 0x1C, 2, 0x20}, 4, 0x0000FFF0);
    server.pokeConfig({0, 0x1C, 2, 0x24}, 4, 0x0000FFF0);
    server.pokeConfig({Server::kAsicWiredBus, 0, 1, 0x04}, 2, 0x0003);
    server.vga().writeByte(0x3C2, 0x67);
    server.vga().writeByte(0x3C4, 0x01);
  }
  Server server;
};

TEST_F(VgaPathTest, WithoutVgaEnableThePortsAndMemoryFloat) {
  EXPECT_EQ(server.machine().ioRead(0x3C4, 1), 0xFFu);
  EXPECT_EQ(server.machine().memRead(0xB8000, 2), 0xFFFFu);
  server.machine().ioWrite(0x3C4, 1, 0x02);
  EXPECT_EQ(server.vga().state().sequencerIndex, 0x01);
}

TEST_F(VgaPathTest, WithVgaEnableTheyReachTheFunction) {
  server.pokeConfig({0, 0x1C, 2, 0x3E}, 2, 0x0008);
  EXPECT_EQ(server.machine().ioRead(0x3C4, 1), 0x01u);
  EXPECT_EQ(server.machine().ioRead(0x3CC, 1), 0x67u);
  server.machine().ioWrite(0x3C4, 2, 0x0302);
  EXPECT_EQ(server.vga().state().sequencer[2], 0x03);

  // The function's memory decode enable gates its legacy memory too.
  server.pokeConfig({Server::kAsicWiredBus, 0, 1, 0x04}, 2, 0x0001);
  EXPECT_EQ(server.machine().memRead(0xA0000, 1), 0xFFu);
  EXPECT_EQ(server.machine().ioRead(0x3C4, 1), 0x02u);
}

TEST(VgaFunctionRegistersTest, TheWindowReachesControlRegistersByteByByte) {
  VgaFunctionRegisters registers(VgaLayout{});
  auto write = [&](uint16_t reg, uint8_t value) { registers.writeByte(reg - 0x44, value); };
  auto read = [&](uint16_t reg) { return registers.readByte(reg - 0x44); };

  write(0x44, 0x07);  // the low two bits of the index read 0
  write(0x45, 0x1C);
  EXPECT_EQ(read(0x44), 0x04);
  write(0x48, 0x02);
  write(0x4B, 0x80);
  EXPECT_EQ(registers.controlRegister(0x1C04), 0x80000002u);
  EXPECT_EQ(read(0x4B), 0x80);

  // The indexed DAC registers: 0x3C00 selects, 0x3C0A moves the data.
  write(0x44, 0x00);
  write(0x45, 0x3C);
  write(0x48, 0xB4);
  write(0x44, 0x08);
  write(0x4A, 0x43);
  EXPECT_EQ(registers.dacRegister(0xB4), 0x43);
  EXPECT_EQ(read(0x4A), 0x43);
  EXPECT_EQ(registers.controlRegister(0x3C08) >> 16 & 0xFF, 0x43u);
}

TEST(VgaFunctionRegistersTest, TheColdResetMaskIsHeldForItsReadsThenDrops) {
  VgaFunctionRegisters registers(VgaLayout{3});
  auto read = [&] { return registers.readByte(0x94 - 0x44); };
  EXPECT_EQ(read() & 1, 1);
  EXPECT_EQ(read() & 1, 1);
  EXPECT_EQ(read() & 1, 1);
  EXPECT_EQ(read() & 1, 0);
  EXPECT_EQ(registers.readByte(0x95 - 0x44), 0);  // the other bytes do not count

  registers.writeByte(0x94 - 0x44, 0x03);  // a 1 written stays
  for (int i = 0; i < 10; ++i) EXPECT_EQ(read(), 0x03);
  registers.writeByte(0x94 - 0x44, 0x02);
  EXPECT_EQ(read(), 0x02);

  registers.reset();
  EXPECT_EQ(read() & 1, 1);
  EXPECT_EQ(VgaFunctionRegisters(VgaLayout{0}).readByte(0x94 - 0x44), 0);
}

}  // namespace
}  // namespace tvx::sim
