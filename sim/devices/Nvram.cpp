// The NVRAM store and its linear window.
#include "sim/devices/Nvram.h"
#include "sim/machine/ByteLanes.h"

namespace tvx::sim {

// Every scenario's image has the store's size, and is shared as it is.
Nvram::Nvram(const PagedImage& initial) : bytes_(initial.withSize(kNvramSize, 0x00)) {}

uint64_t Nvram::memRead(uint64_t offset, unsigned size) {
  return assembleBytes(size, 8, [&](unsigned i) { return read(offset + i); });
}

bool Nvram::memReadBlock(uint64_t offset, std::span<uint8_t> out) {
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = read(offset + i);
  return true;
}

bool Nvram::memWriteBlock(uint64_t offset, std::span<const uint8_t> in) {
  for (std::size_t i = 0; i < in.size(); ++i) write(offset + i, in[i]);
  return true;
}

void Nvram::memWrite(uint64_t offset, unsigned size, uint64_t value) {
  splitBytes(size, 8, value, [&](unsigned i, uint8_t byte) { write(offset + i, byte); });
}

}  // namespace tvx::sim
