// The video function's configuration window, control registers and the
// cold-reset mask of register 0x94.
#include "sim/devices/VgaFunctionRegisters.h"

namespace tvx::sim {

VgaFunctionRegisters::VgaFunctionRegisters(const VgaLayout& hardware) : hardware_(hardware) {
  reset();
}

void VgaFunctionRegisters::reset() {
  storage_.fill(0);
  control_.clear();
  dac_.fill(0);
  // A count of 0 starts with the mask clear. With a count of 3, three reads show the bit set and
  // the fourth shows it clear.
  mask_ = hardware_.coldResetMaskReads != 0;
  maskReadsLeft_ = hardware_.coldResetMaskReads;
}

// Assembles the index from its four stored bytes, lowest first. Its low two bits are 0, so adding
// a data byte's position 0-3 stays within one 32-bit register.
uint32_t VgaFunctionRegisters::selected() const {
  uint32_t index = 0;
  for (unsigned i = 0; i < 4; ++i) index |= uint32_t{storage_[kIndex - kFirstRegister + i]} << (8 * i);
  return index;
}

uint8_t VgaFunctionRegisters::controlByte(uint32_t address) const {
  // The nested call reads the byte at 0x3C00, an ordinary register, so it goes one level deep.
  // With 0x3C08 selected, this address is reached through configuration byte 0x4A.
  if (address == kDacDataRegister) return dac_[controlByte(kDacIndexRegister)];
  // Words are keyed by their aligned address. One never written reads 0 and gets no entry.
  auto it = control_.find(address & ~uint32_t{3});
  return it == control_.end() ? 0 : static_cast<uint8_t>(it->second >> (8 * (address & 3)));
}

void VgaFunctionRegisters::setControlByte(uint32_t address, uint8_t value) {
  if (address == kDacDataRegister) {
    dac_[controlByte(kDacIndexRegister)] = value;
    return;
  }
  // The first write to a word creates it as 0; the other three bytes are kept.
  uint32_t& word = control_[address & ~uint32_t{3}];
  const unsigned shift = 8 * (address & 3);
  word = (word & ~(uint32_t{0xFF} << shift)) | (uint32_t{value} << shift);
}

uint8_t VgaFunctionRegisters::readByte(uint16_t offset) {
  const uint16_t reg = static_cast<uint16_t>(kFirstRegister + offset);
  if (reg >= kData && reg < kData + 4) return controlByte(selected() + (reg - kData));
  if (reg == kControl) {
    const uint8_t value = static_cast<uint8_t>(storage_[offset] | (mask_ ? kColdResetMask : 0));
    // The value is taken before the count drops, so the read that uses up the count still returns
    // the bit set.
    if (mask_ && maskReadsLeft_ != kHeldForever && --maskReadsLeft_ == 0) mask_ = false;
    return value;
  }
  return storage_[offset];
}

void VgaFunctionRegisters::writeByte(uint16_t offset, uint8_t value) {
  const uint16_t reg = static_cast<uint16_t>(kFirstRegister + offset);
  if (reg >= kData && reg < kData + 4) {
    setControlByte(selected() + (reg - kData), value);
  } else if (reg == kIndex) {
    storage_[offset] = value & 0xFC;
  } else if (reg == kControl) {
    mask_ = (value & kColdResetMask) != 0;
    // A write ends the power-on countdown either way. The bit lives in mask_ alone and storage
    // keeps it clear: writing 0x05 stores 0x04 and sets the mask.
    maskReadsLeft_ = mask_ ? kHeldForever : 0;
    storage_[offset] = value & ~kColdResetMask;
  } else {
    storage_[offset] = value;
  }
}

uint32_t VgaFunctionRegisters::controlRegister(uint32_t offset) const {
  uint32_t value = 0;
  for (unsigned i = 0; i < 4; ++i) value |= uint32_t{controlByte((offset & ~uint32_t{3}) + i)} << (8 * i);
  return value;
}

uint32_t VgaFunctionRegisters::configRegister(uint16_t reg) const {
  uint32_t value = 0;
  for (unsigned i = 0; i < 4; ++i) {
    const uint16_t at = static_cast<uint16_t>(reg + i);
    // Bytes outside 0x44-0x97 contribute 0, so a register that straddles either end can be asked
    // for.
    if (at < kFirstRegister || at > kLastRegister) continue;
    uint8_t byte = storage_[at - kFirstRegister];
    if (at == kControl && mask_) byte |= kColdResetMask;
    value |= uint32_t{byte} << (8 * i);
  }
  return value;
}

}  // namespace tvx::sim
