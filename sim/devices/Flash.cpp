// Read-only flash contents.
#include "sim/devices/Flash.h"

#include <algorithm>

namespace tvx::sim {

Flash::Flash(std::span<const uint8_t> image) : bytes_(kFlashSize, 0xFF) {
  std::copy_n(image.begin(), std::min(image.size(), bytes_.size()), bytes_.begin());
}

uint64_t Flash::memRead(uint64_t address, unsigned size) {
  uint64_t value = 0;
  for (unsigned i = 0; i < size && i < 8; ++i) {
    const uint64_t at = address + i;
    const uint8_t byte = at >= kBase && at <= kLast ? bytes_[at - kBase] : 0xFF;
    value |= uint64_t{byte} << (8 * i);
  }
  return value;
}

}  // namespace tvx::sim
