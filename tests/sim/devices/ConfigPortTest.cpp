// ConfigPort: index/data access, logical-device banking and the NVRAM
// logical device 0x0B.
#include "sim/devices/ConfigPort.h"

#include <gtest/gtest.h>

#include <vector>

#include "sim/server/ServerLayout.h"

namespace tvx::sim {
namespace {

class ConfigPortTest : public ::testing::Test {
 protected:
  void put(uint8_t reg, uint8_t value) { port.ioWrite(0x2E, 2, uint32_t{value} << 8 | reg); }
  uint8_t get(uint8_t reg) {
    port.ioWrite(0x2E, 1, reg);
    return static_cast<uint8_t>(port.ioRead(0x2F, 1));
  }

  Nvram nvram{std::vector<uint8_t>(kNvramSize, 0x00)};
  ConfigPort port{nvram};
};

TEST_F(ConfigPortTest, IndexReadsBackAndSixteenBitWriteIsIndexThenData) {
  port.ioWrite(0x2E, 2, 0x5A20);
  EXPECT_EQ(port.ioRead(0x2E, 1), 0x20u);
  EXPECT_EQ(get(0x20), 0x5A);
  EXPECT_EQ(port.ioRead(0x2E, 1), 0x20u);
}

TEST_F(ConfigPortTest, DeviceRegistersAreBankedGlobalOnesAreNot) {
  put(0x07, 0x03);
  put(0x30, 0x01);
  put(0x2F, 0x99);
  put(0x07, 0x04);
  EXPECT_EQ(get(0x30), 0x00) << "logical device 4 has its own 0x30";
  EXPECT_EQ(get(0x2F), 0x99) << "0x2F is global";
  put(0x30, 0x02);
  put(0x07, 0x03);
  EXPECT_EQ(get(0x07), 0x03);
  EXPECT_EQ(get(0x30), 0x01);
}

TEST_F(ConfigPortTest, NvramDeviceReachesPagedBytesAndOnlyItself) {
  nvram.bytes()[0x1234 * 32 + 5] = 0xC3;
  put(0x07, 0x0B);
  put(0xA6, 0x34);
  put(0xA7, 0x12);
  EXPECT_EQ(port.nvramPage(), 0x1234);
  EXPECT_EQ(get(0xA6), 0x34);
  EXPECT_EQ(get(0xA7), 0x12);
  EXPECT_EQ(get(0x85), 0xC3);
  put(0x9F, 0x11);
  EXPECT_EQ(nvram.bytes()[0x1234 * 32 + 31], 0x11);

  // Past the store's 0xC0000 bytes: page 0x6000 starts at 0xC0000.
  port.setNvramPage(0x6000);
  EXPECT_EQ(get(0x80), 0xFF);
  put(0x80, 0x00);
  EXPECT_EQ(get(0x80), 0xFF);

  // Another logical device's 0x80-0x9F and 0xA6 are plain storage.
  port.setNvramPage(0);
  put(0x07, 0x0A);
  put(0x80, 0x77);
  put(0xA6, 0x01);
  EXPECT_EQ(nvram.bytes()[0], 0x00);
  EXPECT_EQ(port.nvramPage(), 0);
  EXPECT_EQ(get(0x80), 0x77);
}

// Every register of every logical device keeps what was written to it, apart
// from the others, and reads 0 after a reset; logical device 0x0B's data
// registers are NVRAM bytes throughout, untouched by the reset.
TEST_F(ConfigPortTest, EveryRegisterOfEveryDeviceKeepsItsValueUntilReset) {
  const auto pattern = [](unsigned device, unsigned reg) { return static_cast<uint8_t>(device * 7 + reg * 3 + 1); };
  const auto isNvramData = [](unsigned device, unsigned reg) {
    return device == ConfigPort::kNvramDevice && NvramPaging::byteOf(reg, 0).has_value();
  };
  for (unsigned device = 0; device < 256; ++device) {
    put(0x07, static_cast<uint8_t>(device));
    for (unsigned reg = 0x30; reg < 0x100; ++reg) put(static_cast<uint8_t>(reg), pattern(device, reg));
  }
  port.setNvramPage(0);  // device 0x0B's 0xA6/0xA7 moved its page: back to the bytes its data registers wrote

  const auto expectEvery = [&](const char* when, auto expected) {
    for (unsigned device = 0; device < 256; ++device) {
      put(0x07, static_cast<uint8_t>(device));
      for (unsigned reg = 0x30; reg < 0x100; ++reg) {
        ASSERT_EQ(get(static_cast<uint8_t>(reg)), expected(device, reg))
            << when << ": device " << device << " register " << reg;
      }
    }
  };
  expectEvery("written", [&](unsigned device, unsigned reg) {
    if (device == ConfigPort::kNvramDevice && (reg == 0xA6 || reg == 0xA7)) return uint8_t{0};
    return pattern(device, reg);
  });

  port.reset();
  EXPECT_EQ(port.index(), 0);
  EXPECT_EQ(port.selectedDevice(), 0);
  for (unsigned reg = 0; reg < 0x30; ++reg) EXPECT_EQ(get(static_cast<uint8_t>(reg)), 0) << "global " << reg;
  expectEvery("after reset", [&](unsigned device, unsigned reg) {
    return isNvramData(device, reg) ? pattern(device, reg) : uint8_t{0};
  });
  EXPECT_EQ(nvram.bytes()[0x1F], pattern(ConfigPort::kNvramDevice, 0x9F));

  // A write after the reset starts its device from zeros again.
  put(0x07, 0x05);
  put(0x30, 0xAB);
  EXPECT_EQ(get(0x30), 0xAB);
  EXPECT_EQ(get(0x31), 0x00);
  put(0x07, 0x06);
  EXPECT_EQ(get(0x30), 0x00);
}

}  // namespace
}  // namespace tvx::sim
