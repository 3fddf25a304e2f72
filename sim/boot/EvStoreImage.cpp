// Encoding EV stores and default EV images.
#include "sim/boot/EvStoreImage.h"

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

}  // namespace

uint16_t evStoreChecksum(std::span<const uint8_t> nvram, uint32_t areaSize) {
  const uint32_t lower = kEvAreaTop + 1 - areaSize;
  uint16_t sum = 0;
  for (uint32_t offset = lower + 3; offset <= kEvAreaTop; ++offset) sum = static_cast<uint16_t>(sum + nvram[offset]);
  return static_cast<uint16_t>(0 - sum);
}

void writeEvStore(std::vector<uint8_t>& nvram, uint32_t areaSize, const std::vector<EvEntry>& evs) {
  if (areaSize < 0x10 || areaSize > kEvAreaMaxSize) throw std::invalid_argument("EV area size out of range");
  if (nvram.size() <= kEvAreaTop) throw std::invalid_argument("NVRAM image too small for the EV area");
  const uint32_t lower = kEvAreaTop + 1 - areaSize;
  for (unsigned i = 0; i < 4; ++i) nvram[kEvAreaSizeOffset + i] = static_cast<uint8_t>(areaSize >> (8 * i));

  // Records may reach down to L + 2.
  uint32_t location = kEvAreaTop;
  for (const EvEntry& ev : evs) {
    // A length byte of 0xFF marks that no record starts there.
    checkName(ev.name, 254);
    const std::size_t recordSize = ev.name.size() + 3 + ev.value.size();
    if (ev.value.size() > 0xFFFF || location < lower + 1 + recordSize) {
      throw std::invalid_argument("the EVs do not fit in an EV area of " + std::to_string(areaSize) + " bytes");
    }
    uint32_t at = location;
    nvram[at--] = static_cast<uint8_t>(ev.name.size());
    for (char c : ev.name) nvram[at--] = static_cast<uint8_t>(c);
    nvram[at--] = static_cast<uint8_t>(ev.value.size() & 0xFF);
    nvram[at--] = static_cast<uint8_t>(ev.value.size() >> 8);
    for (uint8_t byte : ev.value) nvram[at--] = byte;
    location = at;
  }
  const uint16_t word = evStoreChecksum(nvram, areaSize);
  nvram[lower] = static_cast<uint8_t>(word & 0xFF);
  nvram[lower + 1] = static_cast<uint8_t>(word >> 8);
}

void writeEvStore(PagedImage& nvram, uint32_t areaSize, const std::vector<EvEntry>& evs) {
  if (nvram.size() <= kEvAreaTop) throw std::invalid_argument("NVRAM image too small for the EV area");
  std::vector<uint8_t> area(kEvAreaTop + 1);
  nvram.read(0, area);
  writeEvStore(area, areaSize, evs);
  writeChangedPages(nvram, 0, area);  // the pages the store does not reach stay shared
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
