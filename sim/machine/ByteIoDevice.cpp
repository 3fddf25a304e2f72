// Splitting of wide port accesses into byte accesses.
#include "sim/machine/ByteIoDevice.h"
#include "sim/machine/ByteLanes.h"

namespace tvx::sim {

uint32_t ByteIoDevice::ioRead(uint16_t port, unsigned size) {
  // Port accesses carry at most four bytes.
  return static_cast<uint32_t>(
      assembleBytes(size, 4, [&](unsigned i) { return readByte(static_cast<uint16_t>(port + i)); }));
}

void ByteIoDevice::ioWrite(uint16_t port, unsigned size, uint32_t value) {
  splitBytes(size, 4, value, [&](unsigned i, uint8_t byte) { writeByte(static_cast<uint16_t>(port + i), byte); });
}

}  // namespace tvx::sim
