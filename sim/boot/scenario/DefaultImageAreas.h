// The flash areas that hold default images, as the module searches them:
// the built-in fallback, the default binary and the user-defined defaults
// (whose first byte, 0xFFDA0000, is 1 when they are present; their images
// follow it).
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "sim/server/ServerLayout.h"

namespace tvx::sim {

struct DefaultImageArea {
  std::string_view name;  // as a scenario names it
  uint64_t base;
  uint64_t length;
};

inline constexpr DefaultImageArea kDefaultImageAreas[] = {
    {"built_in", 0xFF801000, 0xF000},
    {"default_binary", 0xFFD40000, 0x50000},
    {"user_defaults", 0xFFDA0001, 0x10000},
};
inline constexpr uint64_t kUserDefaultsPresentFlag = 0xFFDA0000;

// The area called `name`, or null.
inline const DefaultImageArea* findDefaultImageArea(std::string_view name) {
  for (const DefaultImageArea& area : kDefaultImageAreas) {
    if (area.name == name) return &area;
  }
  return nullptr;
}

// Where an area's image file (tvx image build) starts: the user-defined
// area's flag byte, or the area's first byte.
inline uint64_t areaFileBase(const DefaultImageArea& area) {
  return area.base == kUserDefaultsPresentFlag + 1 ? kUserDefaultsPresentFlag : area.base;
}

// Copies `image` into `flash` at `offset` in `area` (the caller has checked
// that it fits); an image in the user-defined area also marks the
// user-defined defaults present.
inline void placeDefaultImage(PagedImage& flash, const DefaultImageArea& area, uint64_t offset,
                              const std::vector<uint8_t>& image) {
  flash.write(area.base + offset - kFlashBase, image);
  if (area.base == kUserDefaultsPresentFlag + 1) flash[kUserDefaultsPresentFlag - kFlashBase] = 1;
}

}  // namespace tvx::sim
