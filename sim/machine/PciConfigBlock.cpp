// A register block's wide accesses, byte by byte. Kept apart from the
// function that dispatches to blocks, so that the compiler does not guess a
// block's type there and build a frame around the guess on the hot path.
#include "sim/machine/ByteLanes.h"
#include "sim/machine/ConfigSpace.h"

namespace tvx::sim {

uint32_t PciConfigBlock::read(uint16_t offset, unsigned size) {
  return static_cast<uint32_t>(
      assembleBytes(size, 4, [&](unsigned i) { return readByte(static_cast<uint16_t>(offset + i)); }));
}

void PciConfigBlock::write(uint16_t offset, unsigned size, uint32_t value) {
  splitBytes(size, 4, value, [&](unsigned i, uint8_t byte) { writeByte(static_cast<uint16_t>(offset + i), byte); });
}

}  // namespace tvx::sim
