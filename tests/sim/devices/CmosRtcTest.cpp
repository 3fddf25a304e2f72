// CmosRtc: two banks behind index/data pairs, index masking, readable indexes.
#include "sim/devices/CmosRtc.h"

#include <gtest/gtest.h>

namespace tvx::sim {
namespace {

std::array<uint8_t, kCmosSize> pattern() {
  std::array<uint8_t, kCmosSize> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i ^ 0xA5);
  return bytes;
}

TEST(CmosRtc, BanksAreSelectedByTheLowSevenIndexBits) {
  CmosRtc cmos(pattern());
  struct Case {
    uint16_t indexPort;
    uint8_t index;
    std::size_t byte;  // into the 256 bytes
  };
  const Case cases[] = {
      {0x70, 0x0E, 0x0E}, {0x70, 0x8E, 0x0E},  // bit 7 is the NMI mask
      {0x70, 0x7F, 0x7F}, {0x72, 0x80, 0x80},  // the upper bank's debug-mode byte
      {0x72, 0x00, 0x80}, {0x72, 0xFF, 0xFF},
  };
  for (const Case& c : cases) {
    cmos.ioWrite(c.indexPort, 1, c.index);
    EXPECT_EQ(cmos.ioRead(c.indexPort, 1), c.index) << "index reads back";
    EXPECT_EQ(cmos.ioRead(c.indexPort + 1, 1), pattern()[c.byte]) << std::hex << c.indexPort << " " << +c.index;
    cmos.ioWrite(c.indexPort + 1, 1, 0x3C);
    EXPECT_EQ(cmos.bytes()[c.byte], 0x3C);
    cmos.bytes()[c.byte] = pattern()[c.byte];
  }
}

TEST(CmosRtc, BanksHaveIndependentIndexesAndResetKeepsContents) {
  CmosRtc cmos(pattern());
  cmos.ioWrite(0x70, 2, 0x4210);  // index 0x10, then data 0x42 on 0x71
  cmos.ioWrite(0x72, 1, 0x90);
  cmos.ioWrite(0x73, 1, 0x77);
  EXPECT_EQ(cmos.bytes()[0x10], 0x42);
  EXPECT_EQ(cmos.bytes()[0x90], 0x77);
  EXPECT_EQ(cmos.ioRead(0x70, 1), 0x10u);
  EXPECT_EQ(cmos.ioRead(0x71, 1), 0x42u);
  cmos.reset();
  EXPECT_EQ(cmos.ioRead(0x70, 1), 0u);
  EXPECT_EQ(cmos.ioRead(0x72, 1), 0u);
  EXPECT_EQ(cmos.bytes()[0x10], 0x42);
}

}  // namespace
}  // namespace tvx::sim
