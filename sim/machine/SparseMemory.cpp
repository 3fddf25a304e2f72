// Lazily allocated plain storage.
#include "sim/machine/SparseMemory.h"
#include "sim/machine/ByteLanes.h"

namespace tvx::sim {

namespace {
unsigned clampSize(unsigned size, unsigned most) {
  return size > most ? most : size;
}
}  // namespace

uint8_t SparseMemory::readByte(uint64_t offset) const {
  auto it = pages_.find(offset / kPageSize);
  // A page never written reads as zero and is not allocated by the read.
  return it == pages_.end() ? 0 : (*it->second)[offset % kPageSize];
}

void SparseMemory::writeByte(uint64_t offset, uint8_t value) {
  std::unique_ptr<Page>& page = pages_[offset / kPageSize];
  // The lookup above inserts an empty pointer for a new page. Page{} zeroes the storage, so the
  // neighbours of the written byte still read as zero.
  if (!page) page = std::make_unique<Page>(Page{});
  (*page)[offset % kPageSize] = value;
}

uint64_t SparseMemory::memRead(uint64_t offset, unsigned size) {
  // Each byte finds its own page, so an access may straddle a page boundary.
  return assembleBytes(size, 8, [&](unsigned i) { return readByte(offset + i); });
}

void SparseMemory::memWrite(uint64_t offset, unsigned size, uint64_t value) {
  splitBytes(size, 8, value, [&](unsigned i, uint8_t byte) { writeByte(offset + i, byte); });
}

uint32_t SparseMemory::ioRead(uint16_t offset, unsigned size) {
  // Port values are 32 bits wide, so larger sizes are cut to four bytes.
  return static_cast<uint32_t>(memRead(offset, clampSize(size, 4)));
}

void SparseMemory::ioWrite(uint16_t offset, unsigned size, uint32_t value) {
  memWrite(offset, clampSize(size, 4), value);
}

void SparseMemory::reset() {
  // Dropping the pages makes all offsets read zero again.
  pages_.clear();
}

}  // namespace tvx::sim
