// The NVRAM store and its linear window.
#include "sim/devices/Nvram.h"
#include "sim/machine/ByteLanes.h"

#include <algorithm>

#include "sim/server/ServerLayout.h"

namespace tvx::sim {

Nvram::Nvram(std::span<const uint8_t> initial) : bytes_(kNvramSize, 0x00) {
  std::copy_n(initial.begin(), std::min(initial.size(), bytes_.size()), bytes_.begin());
}

uint8_t Nvram::read(uint64_t offset) const {
  if (offset >= bytes_.size() || (protection_ != nullptr && protection_->hidden(offset))) return 0xFF;
  return bytes_[offset];
}

void Nvram::write(uint64_t offset, uint8_t value) {
  if (offset >= bytes_.size() || (protection_ != nullptr && !protection_->writable(offset))) return;
  bytes_[offset] = value;
}

uint64_t Nvram::memRead(uint64_t offset, unsigned size) {
  return assembleBytes(size, 8, [&](unsigned i) { return read(offset + i); });
}

void Nvram::memWrite(uint64_t offset, unsigned size, uint64_t value) {
  splitBytes(size, 8, value, [&](unsigned i, uint8_t byte) { write(offset + i, byte); });
}

}  // namespace tvx::sim
