// ByteIoDevice: wide port accesses become byte accesses, low byte first.
#include "sim/machine/ByteIoDevice.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace tvx::sim {
namespace {

// Records byte writes in order and answers reads with port-derived bytes.
class RecordingBytes : public ByteIoDevice {
 public:
  uint8_t readByte(uint16_t port) override {
    reads.push_back(port);
    // Answering with the port's low byte lets a wide read's result show which port filled each
    // byte; ports 0x100 apart would answer alike.
    return static_cast<uint8_t>(port & 0xFF);
  }
  void writeByte(uint16_t port, uint8_t value) override { writes.emplace_back(port, value); }

  std::vector<uint16_t> reads;
  std::vector<std::pair<uint16_t, uint8_t>> writes;
};

TEST(ByteIoDevice, WideWriteGoesLowByteFirstToConsecutivePorts) {
  RecordingBytes device;
  device.ioWrite(0x2E, 2, 0xA607);
  device.ioWrite(0x70, 4, 0x44332211);
  const std::vector<std::pair<uint16_t, uint8_t>> expected = {{0x2E, 0x07}, {0x2F, 0xA6}, {0x70, 0x11},
                                                              {0x71, 0x22}, {0x72, 0x33}, {0x73, 0x44}};
  // Vector equality also checks order and count, so a high byte sent first or an extra byte write
  // fails here.
  EXPECT_EQ(device.writes, expected);
}

TEST(ByteIoDevice, WideReadPutsLowestPortInLowByte) {
  RecordingBytes device;
  // Ports 0x70 to 0x73 each answer their own number, so 0x70 lands in bits 0-7 and 0x73 in bits
  // 24-31.
  EXPECT_EQ(device.ioRead(0x70, 4), 0x73727170u);
  EXPECT_EQ(device.ioRead(0x2E, 2), 0x2F2Eu);
  EXPECT_EQ(device.ioRead(0x71, 1), 0x71u);
  // The log runs across all three reads, so the one-byte read must add just the final 0x71.
  EXPECT_EQ(device.reads, (std::vector<uint16_t>{0x70, 0x71, 0x72, 0x73, 0x2E, 0x2F, 0x71}));
}

}  // namespace
}  // namespace tvx::sim
