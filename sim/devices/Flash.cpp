// Read-only flash contents.
#include "sim/devices/Flash.h"
#include "sim/machine/ByteLanes.h"

#include <algorithm>
#include <vector>

namespace tvx::sim {

namespace {

// The image as the flash holds it: exactly kFlashSize bytes. An image of that
// size (every scenario's) is shared as it is.
PagedImage flashSized(const PagedImage& image) {
  if (image.size() == kFlashSize) return image;
  std::vector<uint8_t> bytes = image.toVector();
  return PagedImage(kFlashSize, 0xFF, bytes);
}

}  // namespace

Flash::Flash(const PagedImage& image) : image_(flashSized(image)) {}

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
