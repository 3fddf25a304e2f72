// RegionProtection: the descriptor and freeze registers as function 0's I/O
// block presents them, and the bytes each descriptor protects.
#include "sim/devices/RegionProtection.h"

#include <gtest/gtest.h>

#include "sim/devices/AsicIoBlock.h"

namespace tvx::sim {
namespace {

class RegionProtectionTest : public ::testing::Test {
 protected:
  RegionProtectionTest() {
    io.claim(RegionProtection::kDescriptor, RegionProtection::kSelect, protection);
    io.claim(RegionProtection::kFreeze, RegionProtection::kFreeze, protection);
  }
  uint32_t descriptorRead() { return io.ioRead(0xAC, 4); }

  RegionProtection protection{RegionProtectionLayout{}};
  AsicIoBlock io{0x5C411F9A, 0x100};
};

TEST_F(RegionProtectionTest, AWideWriteProgramsTheRegionItNamesAndATopByteWriteSelects) {
  io.ioWrite(0xAC, 4, 0x62810140);
  EXPECT_EQ(protection.descriptor(2), 0x62810140u);
  EXPECT_EQ(descriptorRead(), 0x62810140u) << "the write selects its region";
  EXPECT_EQ(io.ioRead(0xAF, 1), 0x62u);

  io.ioWrite(0xAC, 4, 0x60410100);
  io.ioWrite(0xAF, 1, 0x62);
  EXPECT_EQ(descriptorRead(), 0x62810140u);
  io.ioWrite(0xAF, 1, 0x60);
  EXPECT_EQ(descriptorRead(), 0x60410100u);

  io.ioWrite(0xAC, 2, 0xFFFF);  // narrower than the register: ignored
  io.ioWrite(0xAE, 1, 0xFF);
  EXPECT_EQ(descriptorRead(), 0x60410100u);

  io.ioWrite(0xAC, 4, 0x05400000);  // region 5 has no descriptor
  EXPECT_EQ(descriptorRead(), 0u);
  for (unsigned i = 0; i < RegionProtection::kDescriptorCount; ++i) EXPECT_NE(protection.descriptor(i), 0x05400000u);

  // An access that only overlaps the registers goes byte by byte: its bytes
  // below 0xAC are plain registers, the descriptor's bytes ignore byte writes.
  io.ioWrite(0xAA, 4, 0x11223344);
  EXPECT_EQ(io.readByte(0xAA), 0x44);
  EXPECT_EQ(protection.descriptor(0), 0x60410100u);
}

TEST_F(RegionProtectionTest, FreezingHoldsTheDescriptorsUntilTheAsicIsReset) {
  io.ioWrite(0xAC, 4, 0x60410100);
  io.ioWrite(0xDC, 1, 0x01);
  io.ioWrite(0xDC, 1, 0x00);
  EXPECT_EQ(io.ioRead(0xDC, 1), 0x01u) << "writing 0 does not unfreeze";
  EXPECT_TRUE(protection.frozen());

  io.ioWrite(0xAC, 4, 0x60010100);  // would drop the hidden protection
  io.ioWrite(0xAC, 4, 0x62810140);
  EXPECT_EQ(protection.descriptor(0), 0x60410100u);
  EXPECT_EQ(protection.descriptor(2), 0u);
  io.ioWrite(0xAF, 1, 0x60);
  EXPECT_EQ(descriptorRead(), 0x60410100u) << "selecting still works";

  protection.reset();
  EXPECT_FALSE(protection.frozen());
  EXPECT_EQ(protection.descriptor(0), 0u);
  EXPECT_TRUE(protection.writable(0x10000));
}

TEST_F(RegionProtectionTest, EachDescriptorProtectsItsGranules) {
  io.ioWrite(0xAC, 4, 0x00820001);  // code 0 (0x40 bytes), 2 granules from 0x100, read-only
  io.ioWrite(0xAC, 4, 0x63410014);  // code 3 (0x4000 bytes), 1 granule from 0x1400, hidden
  io.ioWrite(0xAC, 4, 0x21C00200);  // region 1, code 1, size 0: protects nothing
  const std::tuple<uint64_t, bool, bool> bytes[] = {
      // offset, hidden, writable
      {0x0FF, false, true},  {0x100, false, false}, {0x17F, false, false},
      {0x180, false, true},  {0x13FF, false, true}, {0x1400, true, false},
      {0x53FF, true, false}, {0x5400, false, true}, {0x20000, false, true},
  };
  for (const auto& [offset, hidden, writable] : bytes) {
    EXPECT_EQ(protection.hidden(offset), hidden) << std::hex << offset;
    EXPECT_EQ(protection.writable(offset), writable) << std::hex << offset;
  }
}

TEST(RegionProtectionPowerOnTest, TheLayoutsDescriptorsAndFreezeBitHoldFromPowerOn) {
  RegionProtection protection{RegionProtectionLayout{true, {0x60410100, 0x62810140}}};
  EXPECT_TRUE(protection.frozen());
  EXPECT_TRUE(protection.hidden(0x10000));
  EXPECT_FALSE(protection.writable(0x14000));
  protection.ioWrite(0xAC, 4, 0x60010100);
  EXPECT_TRUE(protection.hidden(0x10000)) << "frozen from power-on";
}

}  // namespace
}  // namespace tvx::sim
