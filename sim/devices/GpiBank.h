// The ASIC's general-purpose inputs in function 0's register window: 64
// inputs, eight to a byte, in two banks of 32 (window offsets are from
// configuration offset 0x800).
//
// - 0x40-0x43, 0x60-0x63: input levels of inputs 0-31 and 32-63, read-only
//   (the board drives them; writes are ignored).
// - 0x44-0x47, 0x64-0x67: enable bits of the same inputs, read/write.
// - 0x4C/0x4D: type command. 0x4C holds an input number; writing 0x4D sets
//   that input's type to the value written. A 16-bit write of
//   type << 8 | input is one command. Both bytes read back as written.
// - 0x4E/0x4F: mode command, the same way.
// An input number of 64 or more names no input and changes nothing. The
// registers at 0x48-0x4B and 0x68-0x6B are not the bank's (plain storage of
// the window).
#pragma once

#include <array>
#include <cstdint>

#include "sim/devices/PciType0Function.h"
#include "sim/server/ServerLayout.h"

namespace tvx::sim {

class GpiBank : public PciConfigBlock {
 public:
  static constexpr unsigned kInputs = 64;

  explicit GpiBank(const std::array<uint8_t, kGpiLevelBytes>& levels);

  // Power-on state: levels as the board drives them, every input disabled,
  // types and modes 0.
  void reset();

  // True when window offset `offset` is one of the bank's registers.
  static constexpr bool owns(uint16_t offset) {
    return (offset >= kLevelLow && offset < kEnableLow + 4) || (offset >= kCommands && offset <= kModeCommand) ||
           (offset >= kLevelHigh && offset < kEnableHigh + 4);
  }

  // offset is the window offset (0x40-0x67).
  uint8_t readByte(uint16_t offset) override;
  void writeByte(uint16_t offset, uint8_t value) override;

  // Inspection without a bus access.
  bool enabled(unsigned input) const;
  uint8_t type(unsigned input) const { return input < kInputs ? types_[input] : 0; }
  uint8_t mode(unsigned input) const { return input < kInputs ? modes_[input] : 0; }

 private:
  static constexpr uint16_t kLevelLow = 0x40;
  static constexpr uint16_t kEnableLow = 0x44;
  static constexpr uint16_t kCommands = 0x4C;
  static constexpr uint16_t kTypeCommand = 0x4D;
  static constexpr uint16_t kModeCommand = 0x4F;
  static constexpr uint16_t kLevelHigh = 0x60;
  static constexpr uint16_t kEnableHigh = 0x64;

  std::array<uint8_t, kGpiLevelBytes> levels_;
  std::array<uint8_t, kGpiLevelBytes> enables_{};
  std::array<uint8_t, kInputs> types_{};
  std::array<uint8_t, kInputs> modes_{};
  std::array<uint8_t, 4> commands_{};  // 0x4C-0x4F as last written
};

}  // namespace tvx::sim
