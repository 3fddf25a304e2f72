// Read-only flash contents.
#include "sim/devices/Flash.h"
#include "sim/machine/ByteLanes.h"

#include <algorithm>

namespace tvx::sim {

Flash::Flash(std::span<const uint8_t> image) : bytes_(kFlashSize, 0xFF) {
  std::copy_n(image.begin(), std::min(image.size(), bytes_.size()), bytes_.begin());
}

uint64_t Flash::memRead(uint64_t address, unsigned size) {
  return assembleBytes(size, 8, [&](unsigned i) {
    const uint64_t at = address + i;
    return at >= kBase && at <= kLast ? bytes_[at - kBase] : uint8_t{0xFF};
  });
}

}  // namespace tvx::sim
