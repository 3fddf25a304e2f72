// The identifier mirror and plain registers of an ASIC I/O block.
#include "sim/devices/AsicIoBlock.h"

namespace tvx::sim {

AsicIoBlock::AsicIoBlock(uint32_t identifier, uint16_t size)
    : identifier_(identifier), powerOn_(size, 0), registers_(size, 0) {}

void AsicIoBlock::setPowerOnValue(uint16_t offset, uint8_t value) {
  if (offset >= powerOn_.size()) return;
  powerOn_[offset] = value;
  registers_[offset] = value;
}

void AsicIoBlock::reset() {
  registers_ = powerOn_;
}

void AsicIoBlock::attach(uint16_t offset, AsicIoRegister& owner) {
  owned_.emplace_back(offset, &owner);
}

uint8_t AsicIoBlock::readByte(uint16_t offset) {
  for (auto& [owned, owner] : owned_) {
    if (owned == offset) return owner->readRegister(offset);
  }
  if (offset < 4) return static_cast<uint8_t>(identifier_ >> (8 * offset));
  return offset < registers_.size() ? registers_[offset] : 0xFF;
}

void AsicIoBlock::writeByte(uint16_t offset, uint8_t value) {
  for (auto& [owned, owner] : owned_) {
    if (owned == offset) return owner->writeRegister(offset, value);
  }
  if (offset < 4 || offset >= registers_.size()) return;
  registers_[offset] = value;
}

}  // namespace tvx::sim
