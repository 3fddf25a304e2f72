// The video function's own registers in its configuration space, 0x44-0x97:
// the control-register window (index at 0x44, the selected 32-bit register's
// four bytes at 0x48-0x4B), register 0x80 and register 0x94.
//
// Control registers are plain storage except the indexed DAC registers:
// control register 0x3C00 (byte 0) selects one, control register 0x3C0A
// (byte 2 of 0x3C08) reads and writes it. The index register keeps its low
// two bits clear.
//
// Register 0x94 bit 0 is the cold-reset mask. At power-on the function holds
// it set for the number of reads the server gives (each configuration read
// that covers the register's first byte counts, the backdoor's too), after
// which it reads 0; a write stores it as written, and a 1 written stays.
#pragma once

#include <array>
#include <cstdint>
#include <map>

#include "sim/devices/PciType0Function.h"
#include "sim/server/ServerLayout.h"

namespace tvx::sim {

class VgaFunctionRegisters : public PciConfigBlock {
 public:
  static constexpr uint16_t kFirstRegister = 0x44;
  static constexpr uint16_t kLastRegister = 0x97;
  static constexpr uint16_t kIndex = 0x44;
  static constexpr uint16_t kData = 0x48;
  static constexpr uint16_t kEnable = 0x80;
  static constexpr uint16_t kControl = 0x94;
  static constexpr uint32_t kDacIndexRegister = 0x3C00;
  static constexpr uint32_t kDacDataRegister = 0x3C0A;
  static constexpr uint8_t kColdResetMask = 0x01;

  explicit VgaFunctionRegisters(const VgaLayout& hardware);

  // Power-on state: every register 0, the cold-reset mask as the layout holds it.
  void reset();

  uint8_t readByte(uint16_t offset) override;
  void writeByte(uint16_t offset, uint8_t value) override;

  // Inspection without a configuration cycle (and without counting a read).
  uint32_t controlRegister(uint32_t offset) const;
  uint8_t dacRegister(uint8_t index) const { return dac_[index]; }
  uint32_t configRegister(uint16_t reg) const;

 private:
  static constexpr uint64_t kHeldForever = ~uint64_t{0};

  uint8_t controlByte(uint32_t address) const;
  void setControlByte(uint32_t address, uint8_t value);
  uint32_t selected() const;

  VgaLayout hardware_;
  std::array<uint8_t, kLastRegister - kFirstRegister + 1> storage_{};
  std::map<uint32_t, uint32_t> control_;
  std::array<uint8_t, 256> dac_{};
  bool mask_ = false;
  uint64_t maskReadsLeft_ = 0;
};

}  // namespace tvx::sim
