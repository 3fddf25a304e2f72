// Splitting of wide port accesses into byte accesses.
#include "sim/machine/ByteIoDevice.h"

namespace tvx::sim {

namespace {
// Port accesses carry at most four bytes.
unsigned clampSize(unsigned size) { return size > 4 ? 4 : size; }
}  // namespace

uint32_t ByteIoDevice::ioRead(uint16_t port, unsigned size) {
  uint32_t value = 0;
  for (unsigned i = 0; i < clampSize(size); ++i) {
    value |= uint32_t{readByte(static_cast<uint16_t>(port + i))} << (8 * i);
  }
  return value;
}

void ByteIoDevice::ioWrite(uint16_t port, unsigned size, uint32_t value) {
  for (unsigned i = 0; i < clampSize(size); ++i) {
    writeByte(static_cast<uint16_t>(port + i), static_cast<uint8_t>(value >> (8 * i)));
  }
}

}  // namespace tvx::sim
