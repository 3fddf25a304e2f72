// The ASIC's scan chain (maintenance switches and board straps) as function
// 0 presents it: a sequence read through the 16-bit register at window
// offset 0xB8 (configuration offset 0x8B8). Entry k of the sequence is
// k << 8 | byte k of the chain; past the last byte the register reads
// 0xFFFF.
//
// Byte-wise, as the window delivers accesses (a 16-bit access is 0xB8 then
// 0xB9): a read of 0xB8 takes the next entry, returns its data byte and
// latches its index for 0xB9; a read of 0xB9 returns the latched index. A
// 16-bit read therefore returns one whole entry and advances the sequence
// once. Any write to 0xB8 or 0xB9 restarts the sequence at entry 0.
//
// After power-on the chain is shifted in from the board: until
// readyAfterMicroseconds of virtual time have passed, the register reads
// 0xFFFF and the sequence does not advance.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/devices/PciType0Function.h"
#include "sim/machine/Machine.h"
#include "sim/server/ServerLayout.h"

namespace tvx::sim {

class ScanChain : public PciConfigBlock {
 public:
  static constexpr uint16_t kFirstRegister = 0xB8;  // window offset of the data byte
  static constexpr uint16_t kLastRegister = 0xB9;   // window offset of the index byte

  // The chain of `layout`; `clock` tells when it is ready.
  ScanChain(const ScanChainLayout& layout, const Machine& clock);

  // Power-on state: sequence at entry 0, nothing latched.
  void reset();

  // offset 0 is the data byte (0xB8), 1 the index byte (0xB9).
  uint8_t readByte(uint16_t offset) override;
  void writeByte(uint16_t offset, uint8_t value) override;

  // The entry the next read of 0xB8 takes, without a bus access.
  std::size_t position() const { return position_; }

 private:
  static constexpr uint16_t kNoEntry = 0xFFFF;

  std::vector<uint8_t> bytes_;
  uint64_t readyAfter_;
  const Machine& clock_;
  std::size_t position_ = 0;
  uint16_t latched_ = kNoEntry;
};

}  // namespace tvx::sim
