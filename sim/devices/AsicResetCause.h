// The ASIC's record of why the server was last reset, in function 0's
// register window (offsets from configuration offset 0x800):
// - 0x73: the reset-status byte of function 0's I/O block (I/O offset
//   0x73), the same register reached another way: bits 3..0 are the
//   reset-sequence nibble, bit 7 is set when the south bridge caused a
//   warm reset;
// - 0x74/0x75: the reset-cause word the ASIC latched at the reset: nonzero
//   when the management processor reset the server, bit 1 (0x0002) for a
//   warm reset, and the ASR status bits of that reset: bit 2 (0x0004) a
//   software-requested ASR, bits 3, 4, 5 and 9 (0x0238) an ASR timeout. A
//   write clears the bits written as 0 and keeps those written as 1: only
//   the ASIC sets them, so a write of 0 clears the word;
// - 0x76/0x77: plain storage, where the firmware keeps a copy of the word
//   and later reads it back as the ASR status word.
#pragma once

#include <cstdint>

#include "sim/devices/AsicIoBlock.h"
#include "sim/devices/PciType0Function.h"

namespace tvx::sim {

class AsicResetCause : public PciConfigBlock {
 public:
  static constexpr uint16_t kSouthBridgeStatus = 0x73;
  static constexpr uint16_t kCause = 0x74;
  static constexpr uint16_t kCopy = 0x76;
  static constexpr uint8_t kSouthBridgeWarm = 0x80;

  // `cause` is the word latched at power-on; register 0x73 is `fn0Io`'s,
  // which must outlive this block.
  AsicResetCause(uint16_t cause, AsicIoBlock& fn0Io);

  // Power-on state: the latched cause again, the copy 0 (the I/O block
  // resets register 0x73 itself).
  void reset();

  // True when window offset `offset` is one of these registers.
  static constexpr bool owns(uint16_t offset) { return offset >= kSouthBridgeStatus && offset <= kCopy + 1; }

  // offset is the window offset (0x73-0x77).
  uint8_t readByte(uint16_t offset) override;
  void writeByte(uint16_t offset, uint8_t value) override;

  // Inspection without a bus access.
  uint16_t cause() const { return cause_; }
  uint16_t copy() const { return copy_; }

 private:
  uint16_t powerOnCause_;
  AsicIoBlock& fn0Io_;
  uint16_t cause_ = 0;
  uint16_t copy_ = 0;
};

}  // namespace tvx::sim
