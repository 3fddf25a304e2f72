/*
 * Recomputes the store's checksum word after patching, in one pass over the summed range, page by
 * page. The constructor prepares running sums of the base, and each call then reads just the
 * patched image and those sums, so one object serves many runs.
 */
#include "fuzz/support/EvChecksumRepair.h"

#include <algorithm>
#include <array>
#include <span>

namespace tvx::fuzz {

namespace {

constexpr std::size_t kWord = 0x1000;
constexpr std::size_t kTop = 0xFFFF;
constexpr std::size_t kPage = sim::PagedImage::kPageSize;

}  // namespace

EvChecksumRepair::EvChecksumRepair(const sim::PagedImage& base) : base_(base), sumsBelow_(kTop + 2) {
  for (std::size_t at = 0; at <= kTop; ++at) sumsBelow_[at + 1] = static_cast<uint16_t>(sumsBelow_[at] + base.read(at));
}

void EvChecksumRepair::operator()(sim::PagedImage& nvram) const {
  uint32_t areaSize = 0;
  for (unsigned i = 0; i < 4; ++i) areaSize |= static_cast<uint32_t>(nvram.read(0x14 + i)) << (8 * i);
  // The lower bound keeps areaSize - 2 from wrapping; the upper one keeps the sum clear of the
  // word itself: 0xF000 starts it at 0x1002.
  if (areaSize < 0x10 || areaSize > 0xF000) return;
  // A changed page is read through a buffer on the stack: no allocation
  // per run.
  std::array<uint8_t, kPage> chunk;
  uint16_t sum = 0;
  for (std::size_t at = kTop + 1 - (areaSize - 2); at <= kTop;) {
    const std::size_t end = std::min(kTop + 1, (at / kPage + 1) * kPage);
    if (nvram.sharesPageWith(base_, at)) {
      // The extra last element of sumsBelow_ serves end = 0x10000; the cast makes a wrapped
      // difference right modulo 0x10000.
      sum = static_cast<uint16_t>(sum + sumsBelow_[end] - sumsBelow_[at]);
    } else {
      const std::span<uint8_t> part = std::span(chunk).first(end - at);
      nvram.read(at, part);
      for (const uint8_t byte : part) sum = static_cast<uint16_t>(sum + byte);
    }
    at = end;
  }
  const auto word = static_cast<uint16_t>(0 - sum);
  nvram.write(kWord, static_cast<uint8_t>(word));
  nvram.write(kWord + 1, static_cast<uint8_t>(word >> 8));
}

}  // namespace tvx::fuzz
