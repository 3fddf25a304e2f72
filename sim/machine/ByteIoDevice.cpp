// Splitting of wide port accesses into byte accesses.
#include "sim/machine/ByteIoDevice.h"
#include "sim/machine/ByteLanes.h"

namespace tvx::sim {

uint32_t ByteIoDevice::ioRead(uint16_t port, unsigned size) {
  if (size == 1) return readByte(port);
  // Port accesses carry at most four bytes.
  return static_cast<uint32_t>(
      assembleBytes(size, 4, [&](unsigned i) { return readByte(static_cast<uint16_t>(port + i)); }));
}

void ByteIoDevice::ioWrite(uint16_t port, unsigned size, uint32_t value) {
  if (size == 1) {
    writeByte(port, static_cast<uint8_t>(value));
    return;
  }
  splitBytes(size, 4, value, [&](unsigned i, uint8_t byte) { writeByte(static_cast<uint16_t>(port + i), byte); });
}

}  // namespace tvx::sim
