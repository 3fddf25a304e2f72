// The real-time clock's CMOS RAM: 256 battery-backed bytes in two banks of
// 128. I/O 0x70 is the lower bank's index (bit 7 is the NMI mask, not part of
// the index) and 0x71 its data; 0x72/0x73 index and data of the upper bank
// (index & 0x7F selects a byte, so upper index 0x80 is upper byte 0). Both
// index registers read back the last value written. The clock itself is not
// modelled yet; its registers are plain storage like the rest.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "sim/machine/ByteIoDevice.h"
#include "sim/server/ServerLayout.h"

namespace tvx::sim {

class CmosRtc : public ByteIoDevice {
 public:
  static constexpr uint16_t kLowerIndex = 0x70;
  static constexpr uint16_t kLowerData = 0x71;
  static constexpr uint16_t kUpperIndex = 0x72;
  static constexpr uint16_t kUpperData = 0x73;

  // Contents: the lower bank then the upper bank.
  explicit CmosRtc(const std::array<uint8_t, kCmosSize>& contents);

  // Power-on state: both indexes 0; the battery keeps the contents.
  void reset();

  uint8_t readByte(uint16_t port) override;
  void writeByte(uint16_t port, uint8_t value) override;

  // The live 256 bytes: lower bank, then upper bank.
  std::span<uint8_t> bytes() { return bytes_; }

 private:
  std::array<uint8_t, kCmosSize> bytes_;
  uint8_t lowerIndex_ = 0;
  uint8_t upperIndex_ = 0;
};

}  // namespace tvx::sim
