// The reset-cause word, its copy and the south bridge's reset status.
#include "sim/devices/AsicResetCause.h"

namespace tvx::sim {

namespace {

// Serves the reset-cause word and its copy a byte at a time, low byte at the even offset, and
// forwards the status byte to function 0's I/O block, so that register has one store for both
// paths.
uint8_t byteOf(uint16_t word, uint16_t offset, uint16_t low) {
  return static_cast<uint8_t>(word >> (8 * (offset - low)));
}

}  // namespace

AsicResetCause::AsicResetCause(uint16_t cause, AsicIoBlock& fn0Io) : powerOnCause_(cause), fn0Io_(fn0Io) {
  reset();
}

void AsicResetCause::reset() {
  cause_ = powerOnCause_;
  copy_ = 0;
}

uint8_t AsicResetCause::readByte(uint16_t offset) {
  if (offset == kSouthBridgeStatus) return fn0Io_.readByte(AsicIoBlock::kResetSequence);
  if (offset == kCause || offset == kCause + 1) return byteOf(cause_, offset, kCause);
  if (offset == kCopy || offset == kCopy + 1) return byteOf(copy_, offset, kCopy);
  return 0xFF;
}

void AsicResetCause::writeByte(uint16_t offset, uint8_t value) {
  const int shift = 8 * (offset & 1);  // 0x74 and 0x76 are the low bytes
  if (offset == kSouthBridgeStatus) {
    fn0Io_.writeByte(AsicIoBlock::kResetSequence, value);
  } else if (offset == kCause || offset == kCause + 1) {
    // The other byte's mask bits are all 1, so it survives the AND. Writing 0xFD to 0x74 gives
    // 0xFFFD, which clears bit 1 alone.
    const uint16_t kept = static_cast<uint16_t>(value << shift | (0xFF00 >> shift));
    cause_ &= kept;
  } else if (offset == kCopy || offset == kCopy + 1) {
    copy_ = static_cast<uint16_t>((copy_ & (0xFF00 >> shift)) | value << shift);
  }
}

}  // namespace tvx::sim
