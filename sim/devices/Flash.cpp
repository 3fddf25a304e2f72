// Read-only flash contents.
#include "sim/devices/Flash.h"
#include "sim/machine/ByteLanes.h"

namespace tvx::sim {

// Every scenario's image has the flash's size, and is shared as it is.
Flash::Flash(const PagedImage& image) : image_(image.withSize(kFlashSize, 0xFF)) {}

bool Flash::memReadBlock(uint64_t address, std::span<uint8_t> out) {
  if (address < kBase || out.size() > kLast - address + 1) return false;
  image_.read(address - kBase, out);
  return true;
}

uint64_t Flash::memRead(uint64_t address, unsigned size) {
  return assembleBytes(size, 8, [&](unsigned i) {
    const uint64_t at = address + i;
    return at >= kBase && at <= kLast ? image_.read(at - kBase) : uint8_t{0xFF};
  });
}

}  // namespace tvx::sim
