// The ASIC's NVRAM region protection: four region descriptors and the
// freeze bit, registers of function 0's I/O block, and the rule every host
// path to the NVRAM follows.
//
// Registers (offsets from function 0's I/O base):
// - 0xAC, 32 bits: the selected descriptor. Bits 0-15 region start in
//   256-byte units, 16-21 size in granules, 22 hidden, 23 read-only, 24-28
//   region index, 29-31 granularity code (granule 0x40, 0x1000, 0x2000,
//   0x4000, 0x8000, 0x10000, 0x20000, 0x40000 bytes for codes 0-7). A 32-bit
//   write stores the value as the descriptor its index names (indexes 0-3;
//   others have no descriptor) and selects it. A read returns the selected
//   descriptor; an index without one reads 0. Narrower writes at 0xAC-0xAE
//   are ignored.
// - 0xAF, the descriptor's top byte: a byte write (granularity << 5 | index)
//   selects the descriptor the next read returns.
// - 0xDC, bit 0: frozen. Writing 1 sets it until the ASIC is reset; writing
//   0 does not clear it. Once frozen, descriptor writes are ignored
//   (selecting and reading still work). Bits 1-7 read 0.
//
// Enforcement. A descriptor with the hidden bit makes its bytes hidden; one
// with only the read-only bit makes them read-only (hidden wins where both
// are set or regions overlap). Every host path to the NVRAM consults the
// rule through Nvram: function 2's linear window, function 0's paged
// registers (0x80-0x9F of its configuration window) and the configuration
// port's logical device 0x0B. A hidden byte reads 0xFF and ignores writes;
// a read-only byte reads normally and ignores writes. The management
// processor and the simulator's own backdoor (Nvram::bytes) are not host
// paths and see every byte.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "sim/machine/AlwaysInline.h"
#include "sim/machine/Machine.h"
#include "sim/server/ServerLayout.h"

namespace tvx::sim {

class RegionProtection : public IoDevice {
 public:
  static constexpr uint16_t kDescriptor = 0xAC;
  static constexpr uint16_t kSelect = 0xAF;
  static constexpr uint16_t kFreeze = 0xDC;
  static constexpr unsigned kDescriptorCount = 4;
  static constexpr uint32_t kHidden = 1u << 22;
  static constexpr uint32_t kReadOnly = 1u << 23;

  explicit RegionProtection(const RegionProtectionLayout& powerOn);

  // Power-on state: the layout's descriptors and freeze bit, descriptor 0
  // selected.
  void reset();

  // Offsets in function 0's I/O block: 0xAC-0xAF and 0xDC.
  uint32_t ioRead(uint16_t offset, unsigned size) override;
  void ioWrite(uint16_t offset, unsigned size, uint32_t value) override;

  // What the host may do with NVRAM byte `offset`.
  TVX_SIM_ALWAYS_INLINE bool hidden(uint64_t offset) const { return protects(offset, kHidden); }
  TVX_SIM_ALWAYS_INLINE bool writable(uint64_t offset) const { return !protects(offset, kHidden | kReadOnly); }
  // Whether every byte of offset..offset + length - 1 is writable.
  bool writableRun(uint64_t offset, uint64_t length) const {
    for (unsigned i = 0; i < rangeCount_; ++i) {
      const Range& range = ranges_[i];
      if (offset < range.end && (range.first <= offset || range.first - offset < length)) return false;
    }
    return true;
  }

  // Sets the bytes of `out`, read from NVRAM offset `offset` on, that are
  // hidden to 0xFF, as the host reads them (one fill per hidden range).
  void hideIn(uint64_t offset, std::span<uint8_t> out) const {
    for (unsigned i = 0; i < rangeCount_; ++i) {
      const Range& range = ranges_[i];
      if ((range.protection & kHidden) == 0 || range.end <= offset || range.first >= offset + out.size()) continue;
      const uint64_t first = std::max(range.first, offset) - offset;
      const uint64_t end = std::min<uint64_t>(range.end, offset + out.size()) - offset;
      std::fill(out.begin() + static_cast<std::ptrdiff_t>(first), out.begin() + static_cast<std::ptrdiff_t>(end),
                uint8_t{0xFF});
    }
  }

  // Inspection without a bus access.
  uint32_t descriptor(unsigned index) const { return index < kDescriptorCount ? descriptors_[index] : 0; }
  bool frozen() const { return frozen_; }

 private:
  struct Range {
    uint64_t first = 0;
    uint64_t end = 0;  // one past the last byte
    uint32_t protection = 0;
  };

  void store(uint32_t value);
  void rebuildRanges();
  TVX_SIM_ALWAYS_INLINE bool protects(uint64_t offset, uint32_t bits) const {
    if (offset - lowest_ >= extent_) return false;  // outside every range
    for (unsigned i = 0; i < rangeCount_; ++i) {
      if (offset >= ranges_[i].first && offset < ranges_[i].end && (ranges_[i].protection & bits) != 0) return true;
    }
    return false;
  }

  RegionProtectionLayout powerOn_;
  std::array<uint32_t, kDescriptorCount> descriptors_{};
  unsigned selected_ = 0;
  bool frozen_ = false;
  // The protected ranges, rebuilt on every descriptor change, so that the
  // check on each NVRAM byte is a short scan.
  std::array<Range, kDescriptorCount> ranges_{};
  unsigned rangeCount_ = 0;
  // The bytes from the lowest range's first to the highest one's end
  // (extent 0 without ranges): most bytes lie outside, and need no scan.
  uint64_t lowest_ = 0;
  uint64_t extent_ = 0;
};

}  // namespace tvx::sim
