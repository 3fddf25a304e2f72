// The EV store and the default EV image as bytes, written from the
// management processor's and the ROM build's side: scenarios place an
// initialised store in NVRAM and default images in flash with them, and
// tests build stores to check the module against. The module's own code is
// never used here, so the two encodings check each other.
//
// Store (NVRAM): the UINT32 area size X at 0x14; records top-down from
// 0xFFFF, each the name length N, the N name bytes, the value size (low byte
// first) and the value bytes, going down; the UINT16 checksum word at
// L = 0x10000 - X, which makes it and the bytes L + 3 ... 0xFFFF sum to 0.
// Image (flash): "$EVS", a UINT16 count, then per EV the name length, the
// name, a UINT16 size and the value.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "sim/machine/PagedImage.h"

namespace tvx::sim {

// An EV: its name and its value.
struct EvEntry {
  std::string name;
  std::vector<uint8_t> value;
};

inline constexpr uint32_t kEvAreaSizeOffset = 0x14;
inline constexpr uint32_t kEvAreaTop = 0xFFFF;
inline constexpr uint32_t kEvAreaMaxSize = 0xF000;

// Writes a store of area size `areaSize` (0x10-0xF000) holding `evs` into
// `nvram` (at least 0x10000 bytes), with a valid checksum word; the bytes of
// the area below the records are left as they are. Throws
// std::invalid_argument when a name is not 1-254 characters (a length byte
// of 0xFF marks that no record starts there) or the records do not fit.
void writeEvStore(std::vector<uint8_t>& nvram, uint32_t areaSize, const std::vector<EvEntry>& evs);
// The same into a paged image (a scenario's NVRAM): only the pages of the
// first 64 KiB are written.
void writeEvStore(PagedImage& nvram, uint32_t areaSize, const std::vector<EvEntry>& evs);

// The checksum word the store in `nvram` needs for its area size.
uint16_t evStoreChecksum(std::span<const uint8_t> nvram, uint32_t areaSize);

// A default EV image. Throws std::invalid_argument for a name that is not
// 1-255 characters, a value of more than 0xFFFF bytes or more than 0xFFFF
// EVs.
std::vector<uint8_t> encodeDefaultEvImage(const std::vector<EvEntry>& evs);

}  // namespace tvx::sim
