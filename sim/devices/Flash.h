// The boot flash at physical 0xFF800000-0xFFFFFFFF (8 MiB), read-only:
// writes are ignored. The range is mapped fixed, so it wins over any BAR
// that happens to decode there.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "sim/machine/Machine.h"
#include "sim/server/ServerLayout.h"

namespace tvx::sim {

class Flash : public MemoryDevice {
 public:
  static constexpr uint64_t kBase = kFlashBase;
  static constexpr uint64_t kLast = kFlashBase + kFlashSize - 1;

  // Contents from `image`: bytes past its end read 0xFF (erased), bytes past
  // 8 MiB are ignored.
  explicit Flash(std::span<const uint8_t> image);

  // Little-endian reads of 1 to 8 bytes; bytes above 0xFFFFFFFF read 0xFF.
  uint64_t memRead(uint64_t address, unsigned size) override;
  void memWrite(uint64_t, unsigned, uint64_t) override {}

  // Nothing to reset: the contents are fixed.
  void reset() {}

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace tvx::sim
