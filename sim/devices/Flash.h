// The boot flash at physical 0xFF800000-0xFFFFFFFF (8 MiB), read-only:
// writes are ignored. The range is mapped fixed, so it wins over any BAR
// that happens to decode there. The contents are the scenario's image,
// shared (not copied) with every other server built from it.
#pragma once

#include <cstdint>
#include <span>

#include "sim/machine/Machine.h"
#include "sim/machine/PagedImage.h"
#include "sim/server/ServerLayout.h"

namespace tvx::sim {

class Flash : public MemoryDevice {
 public:
  static constexpr uint64_t kBase = kFlashBase;
  static constexpr uint64_t kLast = kFlashBase + kFlashSize - 1;

  // Contents from `image` (kFlashSize bytes; a shorter image reads 0xFF past
  // its end, a longer one is cut at 8 MiB).
  explicit Flash(const PagedImage& image);
  explicit Flash(std::span<const uint8_t> image) : Flash(PagedImage(kFlashSize, 0xFF, image)) {}

  // Little-endian reads of 1 to 8 bytes; bytes above 0xFFFFFFFF read 0xFF.
  uint64_t memRead(uint64_t address, unsigned size) override;
  void memWrite(uint64_t, unsigned, uint64_t) override {}
  // A copy inside the flash, page by page.
  bool memReadBlock(uint64_t address, std::span<uint8_t> out) override;

  // Nothing to reset: the contents are fixed.
  void reset() {}

  // The contents, for inspection.
  const PagedImage& image() const { return image_; }

 private:
  PagedImage image_;
};

}  // namespace tvx::sim
