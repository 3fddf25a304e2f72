// Pictures as PNG files (8-bit RGB, through libpng).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "sim/render/ScreenPicture.h"

namespace tvx::sim {

// The PNG encoding of a picture; throws std::runtime_error if libpng fails.
std::vector<uint8_t> encodePng(const Picture& picture);
// The picture a PNG holds, as RGB; nullopt when the bytes are not a PNG.
std::optional<Picture> decodePng(std::span<const uint8_t> bytes);

}  // namespace tvx::sim
