// The NVRAM store and its linear window.
#include "sim/devices/Nvram.h"
#include "sim/machine/ByteLanes.h"

#include <algorithm>
#include <string>

#include "sim/machine/BootEnded.h"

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
  countWrite();
  bytes_[offset] = value;
}

void Nvram::countWrite() {
  if (bus_ == nullptr) return;
  // The bytes of one bus access arrive while the bus's count stands still.
  const uint64_t access = bus_->accessCounts().total();
  if (access == lastWriteAccess_) return;
  lastWriteAccess_ = access;
  if (writes_ + 1 == powerLossAt_) {
    throw BootEnded(BootOutcome::PowerCycle, "power lost before NVRAM write " + std::to_string(powerLossAt_));
  }
  ++writes_;
}

uint64_t Nvram::memRead(uint64_t offset, unsigned size) {
  return assembleBytes(size, 8, [&](unsigned i) { return read(offset + i); });
}

void Nvram::memWrite(uint64_t offset, unsigned size, uint64_t value) {
  splitBytes(size, 8, value, [&](unsigned i, uint8_t byte) { write(offset + i, byte); });
}

}  // namespace tvx::sim
