// Region descriptors, the freeze bit and the protected ranges they give.
#include "sim/devices/RegionProtection.h"

#include <algorithm>

#include "sim/machine/ByteLanes.h"

namespace tvx::sim {

namespace {

// Turns descriptor writes into a compact list of protected byte ranges that the per-byte checks
// scan. Register writes and reset both go through store, which rebuilds the list after each
// accepted change, so ranges and descriptors stay in step.
constexpr unsigned kIndexShift = 24;
constexpr uint32_t kIndexMask = 0x1F;

unsigned indexOf(uint32_t descriptor) {
  return (descriptor >> kIndexShift) & kIndexMask;
}

uint64_t granuleSize(uint32_t descriptor) {
  static constexpr uint64_t kSizes[] = {0x40, 0x1000, 0x2000, 0x4000, 0x8000, 0x10000, 0x20000, 0x40000};
  return kSizes[descriptor >> 29];
}

}  // namespace

RegionProtection::RegionProtection(const RegionProtectionLayout& powerOn) : powerOn_(powerOn) {
  reset();
}

void RegionProtection::reset() {
  descriptors_.fill(0);
  rebuildRanges();
  // Must be clear while the layout's descriptors are stored, or store would ignore them; the
  // layout's freeze bit follows last.
  frozen_ = false;
  for (uint32_t value : powerOn_.descriptors) store(value);
  frozen_ = powerOn_.frozen;
  selected_ = 0;
}

void RegionProtection::store(uint32_t value) {
  const unsigned index = indexOf(value);
  // Selection moves even when the value is then refused, because it is frozen or names an index
  // above 3.
  selected_ = index;
  if (frozen_ || index >= kDescriptorCount) return;
  descriptors_[index] = value;
  rebuildRanges();
}

void RegionProtection::rebuildRanges() {
  rangeCount_ = 0;
  for (uint32_t value : descriptors_) {
    const uint32_t protection = value & (kHidden | kReadOnly);
    const uint64_t size = ((value >> 16) & 0x3F) * granuleSize(value);
    if (protection == 0 || size == 0) continue;
    // For example 0x20820100 is read-only, with two granules of 0x1000 from 0x100 << 8: bytes
    // 0x10000 up to, not including, 0x12000.
    const uint64_t first = uint64_t{value & 0xFFFF} << 8;
    ranges_[rangeCount_++] = {first, first + size, protection};
  }
  uint64_t lowest = ~uint64_t{0};
  uint64_t end = 0;
  for (unsigned i = 0; i < rangeCount_; ++i) {
    lowest = std::min(lowest, ranges_[i].first);
    end = std::max(end, ranges_[i].end);
  }
  lowest_ = rangeCount_ != 0 ? lowest : 0;
  extent_ = rangeCount_ != 0 ? end - lowest : 0;
}

uint32_t RegionProtection::ioRead(uint16_t offset, unsigned size) {
  if (offset == kFreeze) return frozen_ ? 1 : 0;
  if (offset < kDescriptor || offset > kSelect) return static_cast<uint32_t>(allOnes(size));
  // The offset picks the byte lane: with 0x20820100 selected, a byte read at 0xAE shifts by 16 and
  // gives 0x82.
  return static_cast<uint32_t>((descriptor(selected_) >> (8 * (offset - kDescriptor))) & allOnes(size));
}

void RegionProtection::ioWrite(uint16_t offset, unsigned size, uint32_t value) {
  if (offset == kFreeze) {
    if ((value & 1) != 0) frozen_ = true;
  } else if (offset == kDescriptor && size == 4) {
    store(value);
  } else if (offset == kSelect && size == 1) {
    selected_ = value & kIndexMask;
  }
}

}  // namespace tvx::sim
