// Comparing before copying, one image page at a time.
#include "sim/boot/ChangedPages.h"

#include <algorithm>
#include <array>

namespace tvx::sim {

void writeChangedPages(PagedImage& image, std::size_t offset, std::span<const uint8_t> bytes) {
  std::array<uint8_t, PagedImage::kPageSize> held;
  while (!bytes.empty()) {
    // Up to the end of the page that holds `offset`.
    const std::size_t count = std::min(bytes.size(), PagedImage::kPageSize - offset % PagedImage::kPageSize);
    const std::span<const uint8_t> part = bytes.first(count);
    const std::span<uint8_t> current = std::span(held).first(count);
    image.read(offset, current);
    if (!std::equal(part.begin(), part.end(), current.begin())) image.write(offset, part);
    bytes = bytes.subspan(count);
    offset += count;
  }
}

}  // namespace tvx::sim
