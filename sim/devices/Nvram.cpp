// The NVRAM store and its linear window.
#include "sim/devices/Nvram.h"

#include <algorithm>

#include "sim/machine/ByteLanes.h"

namespace tvx::sim {

// Every scenario's image has the store's size, and is shared as it is.
Nvram::Nvram(const PagedImage& initial) : bytes_(initial.withSize(kNvramSize, 0x00)) {}

uint64_t Nvram::memRead(uint64_t offset, unsigned size) {
  return assembleBytes(size, 8, [&](unsigned i) { return read(offset + i); });
}

bool Nvram::memReadBlock(uint64_t offset, std::span<uint8_t> out) {
  // The stored part in one copy, then what the host may not see: bytes past
  // the store and hidden bytes read 0xFF, as read() gives them one by one.
  const std::size_t stored = offset >= kNvramSize ? 0 : std::min<uint64_t>(out.size(), kNvramSize - offset);
  bytes_.read(offset, out.first(stored));
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(stored), out.end(), uint8_t{0xFF});
  if (protection_ != nullptr) {
    for (std::size_t i = 0; i < stored; ++i) {
      if (protection_->hidden(offset + i)) out[i] = 0xFF;
    }
  }
  return true;
}

bool Nvram::memWriteBlock(uint64_t offset, std::span<const uint8_t> in) {
  // A copy inside the store that touches no protected byte, and at which
  // the power cannot fail, lands in one piece, counted as its bytes would
  // be; anything else lands byte by byte, as write() gives them.
  const bool whole =
      !in.empty() && offset < kNvramSize && in.size() <= kNvramSize - offset &&
      (protection_ == nullptr || protection_->writableRun(offset, in.size())) &&
      (cut_ == nullptr || cut_->landsWhole(PersistentStore::Nvram, offset, static_cast<uint32_t>(in.size())));
  if (whole) {
    bytes_.write(offset, in);
    return true;
  }
  for (std::size_t i = 0; i < in.size(); ++i) write(offset + i, in[i]);
  return true;
}

void Nvram::memWrite(uint64_t offset, unsigned size, uint64_t value) {
  splitBytes(size, 8, value, [&](unsigned i, uint8_t byte) { write(offset + i, byte); });
}

}  // namespace tvx::sim
