// An ASIC function's I/O register block (the contents of its I/O BAR):
// offsets 0-3 mirror the function's identifier (read-only), the rest is plain
// storage with power-on values, except registers that another device owns.
// Function 0's block (256 ports) carries the reset-sequence register at 0x73;
// function 2's has 128 ports.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "sim/machine/ByteIoDevice.h"

namespace tvx::sim {

// A register of the block that another device implements (the management
// processor's mailbox, for instance); it sees the block's offsets.
class AsicIoRegister {
 public:
  virtual ~AsicIoRegister() = default;
  virtual uint8_t readRegister(uint16_t offset) = 0;
  virtual void writeRegister(uint16_t offset, uint8_t value) = 0;
};

class AsicIoBlock : public ByteIoDevice {
 public:
  static constexpr uint16_t kResetSequence = 0x73;  // function 0

  // A block of `size` ports whose first four mirror `identifier`.
  AsicIoBlock(uint32_t identifier, uint16_t size);

  // Sets the value `offset` takes at power-on (and now).
  void setPowerOnValue(uint16_t offset, uint8_t value);

  // Power-on state: every register back to its power-on value.
  void reset();

  // Hands register `offset` to `owner`, which must outlive the block.
  void attach(uint16_t offset, AsicIoRegister& owner);

  // offset is from the BAR's base; offsets past the block read 0xFF.
  uint8_t readByte(uint16_t offset) override;
  void writeByte(uint16_t offset, uint8_t value) override;

 private:
  uint32_t identifier_;
  std::vector<uint8_t> powerOn_;
  std::vector<uint8_t> registers_;
  std::vector<std::pair<uint16_t, AsicIoRegister*>> owned_;
};

}  // namespace tvx::sim
