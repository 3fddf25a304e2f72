// Placing bytes into a paged image (flash, NVRAM) without copying the pages
// they would not change: a page that already holds the same bytes stays
// shared with the images it was copied from, so a server built from a
// saved state or a scenario's large fills costs only the pages that differ.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "sim/machine/PagedImage.h"

namespace tvx::sim {

// Writes `bytes` at `offset` (the caller has checked that they fit), page by
// page, only into the pages whose bytes differ.
void writeChangedPages(PagedImage& image, std::size_t offset, std::span<const uint8_t> bytes);

}  // namespace tvx::sim
