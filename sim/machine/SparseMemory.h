// Plain storage for windows nobody models (BARs without register content):
// reads return what was written, initially 0. Storage is allocated a page at
// a time on the first write, so a 16 MiB BAR costs nothing until it is used.
//
// Addresses are offsets into the window; the owner translates bus addresses.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "sim/machine/Machine.h"

namespace tvx::sim {

class SparseMemory : public MemoryDevice, public IoDevice {
 public:
  static constexpr uint64_t kPageSize = 0x1000;

  // One byte; reading never allocates, writing allocates its page.
  uint8_t readByte(uint64_t offset) const;
  void writeByte(uint64_t offset, uint8_t value);

  // Little-endian accesses of 1 to 8 bytes at an offset.
  uint64_t memRead(uint64_t offset, unsigned size) override;
  void memWrite(uint64_t offset, unsigned size, uint64_t value) override;
  uint32_t ioRead(uint16_t offset, unsigned size) override;
  void ioWrite(uint16_t offset, unsigned size, uint32_t value) override;

  // Forgets every byte written (all read 0 again).
  void reset();

 private:
  using Page = std::array<uint8_t, kPageSize>;
  std::unordered_map<uint64_t, std::unique_ptr<Page>> pages_;
};

}  // namespace tvx::sim
