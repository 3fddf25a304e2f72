// The NVRAM store and its linear window.
#include "sim/devices/Nvram.h"
#include "sim/machine/ByteLanes.h"

#include <vector>

namespace tvx::sim {

namespace {

// The store as the ASIC holds it: exactly kNvramSize bytes. An image of that
// size (every scenario's) is shared as it is.
PagedImage storeSized(const PagedImage& image) {
  if (image.size() == kNvramSize) return image;
  std::vector<uint8_t> bytes = image.toVector();
  return PagedImage(kNvramSize, 0x00, bytes);
}

}  // namespace

Nvram::Nvram(const PagedImage& initial) : bytes_(storeSized(initial)) {}

uint64_t Nvram::memRead(uint64_t offset, unsigned size) {
  return assembleBytes(size, 8, [&](unsigned i) { return read(offset + i); });
}

void Nvram::memWrite(uint64_t offset, unsigned size, uint64_t value) {
  splitBytes(size, 8, value, [&](unsigned i, uint8_t byte) { write(offset + i, byte); });
}

}  // namespace tvx::sim
