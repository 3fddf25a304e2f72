// The identifier mirror, plain registers and claimed ranges of an ASIC I/O
// block.
#include "sim/devices/AsicIoBlock.h"

#include "sim/machine/ByteLanes.h"

namespace tvx::sim {

// Routes port accesses to claiming devices, the identifier mirror or plain byte storage. A byte
// finds its device through the claimOf_ table, while a wider access looks for one claim that holds
// all of it and otherwise falls apart into byte accesses. Power-on values live apart from the
// current ones, so reset is a plain copy.
AsicIoBlock::AsicIoBlock(uint32_t identifier, uint16_t size)
    : identifier_(identifier), powerOn_(size, 0), registers_(size, 0) {}

void AsicIoBlock::claim(uint16_t first, uint16_t last, IoDevice& device) {
  claims_.push_back({first, last, &device});
  if (last < first) return;
  if (claimOf_.size() <= last) claimOf_.resize(last + 1u, 0);
  for (unsigned offset = first; offset <= last; ++offset) {
    // The table keeps 1 + index, with 0 for unclaimed, and an earlier claim keeps an offset that a
    // later one overlaps.
    if (claimOf_[offset] == 0) claimOf_[offset] = static_cast<uint16_t>(claims_.size());
  }
}

void AsicIoBlock::setPowerOnValue(uint16_t offset, uint8_t value) {
  if (offset >= powerOn_.size()) return;
  powerOn_[offset] = value;
  registers_[offset] = value;
}

void AsicIoBlock::reset() {
  registers_ = powerOn_;
}

IoDevice* AsicIoBlock::claimant(uint16_t offset, unsigned size) const {
  for (const Claim& claim : claims_) {
    // With a claim on 0xAC-0xAF, four bytes at 0xAE end at 0xB1 and do not match, so they go
    // singly: two to the device, two to plain registers.
    if (offset >= claim.first && offset + size - 1 <= claim.last) return claim.device;
  }
  return nullptr;
}

// A byte is the fast path (a tail call); a wider access goes out of line.
uint32_t AsicIoBlock::ioRead(uint16_t offset, unsigned size) {
  if (size == 1) return readByte(offset);
  return readWide(offset, size);
}

uint32_t AsicIoBlock::readWide(uint16_t offset, unsigned size) {
  if (IoDevice* device = claimant(offset, size)) return device->ioRead(offset, size);
  return static_cast<uint32_t>(
      assembleBytes(size, 4, [&](unsigned i) { return readByte(static_cast<uint16_t>(offset + i)); }));
}

void AsicIoBlock::ioWrite(uint16_t offset, unsigned size, uint32_t value) {
  if (size == 1) {
    writeByte(offset, static_cast<uint8_t>(value));
    return;
  }
  writeWide(offset, size, value);
}

void AsicIoBlock::writeWide(uint16_t offset, unsigned size, uint32_t value) {
  if (IoDevice* device = claimant(offset, size)) {
    device->ioWrite(offset, size, value);
    return;
  }
  splitBytes(size, 4, value, [&](unsigned i, uint8_t byte) { writeByte(static_cast<uint16_t>(offset + i), byte); });
}

uint8_t AsicIoBlock::readByte(uint16_t offset) {
  if (IoDevice* device = byteClaimant(offset)) return static_cast<uint8_t>(device->ioRead(offset, 1));
  // Claims come before the mirror. An identifier of 0x12345678 reads 0x78 at offset 0 and 0x12 at
  // offset 3.
  if (offset < 4) return static_cast<uint8_t>(identifier_ >> (8 * offset));
  return offset < registers_.size() ? registers_[offset] : 0xFF;
}

void AsicIoBlock::writeByte(uint16_t offset, uint8_t value) {
  if (IoDevice* device = byteClaimant(offset)) {
    device->ioWrite(offset, 1, value);
    return;
  }
  if (offset < 4 || offset >= registers_.size()) return;
  registers_[offset] = value;
}

}  // namespace tvx::sim
