// Encoding EV stores and default EV images.
#include "sim/boot/EvStoreImage.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "sim/boot/ChangedPages.h"

namespace tvx::sim {

namespace {

void checkName(const std::string& name, std::size_t maxLength) {
  if (name.empty() || name.size() > maxLength) {
    throw std::invalid_argument("an EV name must be 1 to " + std::to_string(maxLength) + " characters, not " +
                                std::to_string(name.size()));
  }
}

// The first byte of an area of `areaSize` bytes (checked: 0x10-0xF000).
uint32_t areaLower(uint32_t areaSize) {
  if (areaSize < 0x10 || areaSize > kEvAreaMaxSize) throw std::invalid_argument("EV area size out of range");
  return kEvAreaTop + 1 - areaSize;
}

// The area size field's bytes, low byte first.
std::array<uint8_t, 4> sizeField(uint32_t areaSize) {
  return {static_cast<uint8_t>(areaSize), static_cast<uint8_t>(areaSize >> 8), static_cast<uint8_t>(areaSize >> 16),
          static_cast<uint8_t>(areaSize >> 24)};
}

// The records of `evs` as they lie below the area's top, lowest byte first:
// they end at 0xFFFF. Throws when they do not fit an area of `areaSize`.
std::vector<uint8_t> evRecords(uint32_t areaSize, const std::vector<EvEntry>& evs) {
  const uint32_t lower = areaLower(areaSize);
  std::vector<uint8_t> downward;  // from the top down, as the records are read
  // Records may reach down to L + 2.
  uint32_t location = kEvAreaTop;
  for (const EvEntry& ev : evs) {
    // A length byte of 0xFF marks that no record starts there.
    checkName(ev.name, 254);
    const std::size_t recordSize = ev.name.size() + 3 + ev.value.size();
    if (ev.value.size() > 0xFFFF || location < lower + 1 + recordSize) {
      throw std::invalid_argument("the EVs do not fit in an EV area of " + std::to_string(areaSize) + " bytes");
    }
    downward.push_back(static_cast<uint8_t>(ev.name.size()));
    downward.insert(downward.end(), ev.name.begin(), ev.name.end());
    downward.push_back(static_cast<uint8_t>(ev.value.size() & 0xFF));
    downward.push_back(static_cast<uint8_t>(ev.value.size() >> 8));
    downward.insert(downward.end(), ev.value.begin(), ev.value.end());
    location -= static_cast<uint32_t>(recordSize);
  }
  return {downward.rbegin(), downward.rend()};
}

// The word that, added to `sum`, gives 0.
uint16_t checksumOfSum(uint16_t sum) {
  return static_cast<uint16_t>(0 - sum);
}

// The bytes' sum, modulo 0x10000.
uint16_t sumOf(std::span<const uint8_t> bytes) {
  uint16_t sum = 0;
  for (const uint8_t byte : bytes) sum = static_cast<uint16_t>(sum + byte);
  return sum;
}

// The checksum word's bytes, low byte first.
std::array<uint8_t, 2> wordBytes(uint16_t word) {
  return {static_cast<uint8_t>(word & 0xFF), static_cast<uint8_t>(word >> 8)};
}

}  // namespace

uint16_t evStoreChecksum(std::span<const uint8_t> nvram, uint32_t areaSize) {
  const uint32_t lower = kEvAreaTop + 1 - areaSize;
  return checksumOfSum(sumOf(nvram.subspan(lower + 3, kEvAreaTop - lower - 2)));
}

void writeEvStore(std::vector<uint8_t>& nvram, uint32_t areaSize, const std::vector<EvEntry>& evs) {
  const uint32_t lower = areaLower(areaSize);
  if (nvram.size() <= kEvAreaTop) throw std::invalid_argument("NVRAM image too small for the EV area");
  const std::vector<uint8_t> records = evRecords(areaSize, evs);
  const std::array<uint8_t, 4> size = sizeField(areaSize);
  std::copy(size.begin(), size.end(), nvram.begin() + kEvAreaSizeOffset);
  std::copy(records.begin(), records.end(),
            nvram.begin() + static_cast<std::ptrdiff_t>(kEvAreaTop + 1 - records.size()));
  const std::array<uint8_t, 2> word = wordBytes(evStoreChecksum(nvram, areaSize));
  std::copy(word.begin(), word.end(), nvram.begin() + lower);
}

void writeEvStore(PagedImage& nvram, uint32_t areaSize, const std::vector<EvEntry>& evs) {
  const uint32_t lower = areaLower(areaSize);
  if (nvram.size() <= kEvAreaTop) throw std::invalid_argument("NVRAM image too small for the EV area");
  // Straight into the image, each part only into the pages it changes: the
  // pages the store does not reach stay shared.
  const std::vector<uint8_t> records = evRecords(areaSize, evs);
  writeChangedPages(nvram, kEvAreaSizeOffset, sizeField(areaSize));
  writeChangedPages(nvram, kEvAreaTop + 1 - records.size(), records);
  std::array<uint8_t, PagedImage::kPageSize> chunk;
  uint16_t sum = 0;
  for (std::size_t offset = lower + 3; offset <= kEvAreaTop; offset += chunk.size()) {
    const std::span<uint8_t> part =
        std::span(chunk).first(std::min<std::size_t>(chunk.size(), kEvAreaTop + 1 - offset));
    nvram.read(offset, part);
    sum = static_cast<uint16_t>(sum + sumOf(part));
  }
  writeChangedPages(nvram, lower, wordBytes(checksumOfSum(sum)));
}

std::vector<uint8_t> encodeDefaultEvImage(const std::vector<EvEntry>& evs) {
  if (evs.size() > 0xFFFF) throw std::invalid_argument("a default EV image holds at most 0xFFFF EVs");
  std::vector<uint8_t> image = {
      '$', 'E', 'V', 'S', static_cast<uint8_t>(evs.size() & 0xFF), static_cast<uint8_t>(evs.size() >> 8)};
  for (const EvEntry& ev : evs) {
    checkName(ev.name, 255);
    if (ev.value.size() > 0xFFFF) throw std::invalid_argument("EV '" + ev.name + "' has more than 0xFFFF bytes");
    image.push_back(static_cast<uint8_t>(ev.name.size()));
    image.insert(image.end(), ev.name.begin(), ev.name.end());
    image.push_back(static_cast<uint8_t>(ev.value.size() & 0xFF));
    image.push_back(static_cast<uint8_t>(ev.value.size() >> 8));
    image.insert(image.end(), ev.value.begin(), ev.value.end());
  }
  return image;
}

}  // namespace tvx::sim
