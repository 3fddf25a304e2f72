// An ASIC function's I/O register block (the contents of its I/O BAR):
// offsets 0-3 mirror the function's identifier (read-only), the rest is plain
// storage with power-on values, except ranges claimed by the devices that
// own them (function 0's region protection, for one). Function 0's block
// (256 ports) carries the reset-status register at 0x73 (the reset-sequence
// nibble in bits 3..0, the south bridge's warm reset in bit 7; function 0's
// register window shows it too, AsicResetCause); function 2's has 128
// ports.
//
// An access that lies wholly inside a claimed range reaches its device with
// its width (a register may tell a 32-bit write from a byte write); any
// other access is carried out a byte at a time, low byte first, each byte
// going to its own register.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/machine/Machine.h"

namespace tvx::sim {

class AsicIoBlock : public IoDevice {
 public:
  static constexpr uint16_t kResetSequence = 0x73;  // function 0

  // A block of `size` ports whose first four mirror `identifier`.
  AsicIoBlock(uint32_t identifier, uint16_t size);

  // Hands offsets first..last to `device`, which sees offsets from the BAR's
  // base and must outlive the block.
  void claim(uint16_t first, uint16_t last, IoDevice& device);

  // Sets the value `offset` takes at power-on (and now).
  void setPowerOnValue(uint16_t offset, uint8_t value);

  // Power-on state: every plain register back to its power-on value (the
  // claiming devices reset themselves).
  void reset();

  // offset is from the BAR's base.
  uint32_t ioRead(uint16_t offset, unsigned size) override;
  void ioWrite(uint16_t offset, unsigned size, uint32_t value) override;

  // One byte register: offsets past the block read 0xFF and ignore writes.
  uint8_t readByte(uint16_t offset);
  void writeByte(uint16_t offset, uint8_t value);

 private:
  struct Claim {
    uint16_t first, last;
    IoDevice* device;
  };
  [[gnu::noinline]] uint32_t readWide(uint16_t offset, unsigned size);
  [[gnu::noinline]] void writeWide(uint16_t offset, unsigned size, uint32_t value);
  // The device that owns all of offset..offset + size - 1, if one does.
  IoDevice* claimant(uint16_t offset, unsigned size) const;
  // The first claim that holds `offset`, if one does: one lookup.
  IoDevice* byteClaimant(uint16_t offset) const {
    return offset < claimOf_.size() && claimOf_[offset] != 0 ? claims_[claimOf_[offset] - 1u].device : nullptr;
  }

  uint32_t identifier_;
  std::vector<uint8_t> powerOn_;
  std::vector<uint8_t> registers_;
  std::vector<Claim> claims_;
  // For each offset, 1 + the index of the first claim that holds it, or 0.
  std::vector<uint16_t> claimOf_;
};

}  // namespace tvx::sim
