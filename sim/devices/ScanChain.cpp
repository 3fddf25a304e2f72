// The scan chain's sequence register.
#include "sim/devices/ScanChain.h"

namespace tvx::sim {

// Hands out the chain one entry per data-byte read, latching index and data together so that the
// index byte read next belongs to the same entry.
ScanChain::ScanChain(const ScanChainLayout& layout, const Machine& clock)
    : bytes_(layout.bytes), readyAfter_(layout.readyAfterMicroseconds), clock_(clock) {}

void ScanChain::reset() {
  position_ = 0;
  latched_ = kNoEntry;
}

uint8_t ScanChain::readByte(uint16_t offset) {
  if (offset != 0) return static_cast<uint8_t>(latched_ >> 8);
  const bool shiftedIn = clock_.nowMicroseconds() >= readyAfter_;
  // The index must fit the latch's upper byte, so entries end at 255; entry 2 holding 0x5A latches
  // 0x025A.
  if (shiftedIn && position_ < bytes_.size() && position_ <= 0xFF) {
    latched_ = static_cast<uint16_t>(position_ << 8 | bytes_[position_]);
    ++position_;
  } else {
    latched_ = kNoEntry;
  }
  return static_cast<uint8_t>(latched_);
}

void ScanChain::writeByte(uint16_t, uint8_t) {
  position_ = 0;
  latched_ = kNoEntry;
}

}  // namespace tvx::sim
