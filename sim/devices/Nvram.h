// The ASIC's NVRAM: one store of 0xC0000 bytes, shared by function 2's linear
// window (BAR5), function 0's paged registers and the configuration port's
// logical device 0x0B. Bytes beyond the store read 0xFF and ignore writes.
// As a MemoryDevice it is the linear window: offset k is byte k. The store
// starts as a copy-on-write share of the scenario's image: only the pages a
// boot writes are copied.
//
// read and write are the host's accesses, and all three paths use them, so
// the ASIC's region protection (RegionProtection) holds on each: a hidden
// byte reads 0xFF and ignores writes, a read-only byte ignores writes.
// bytes() is the store itself, unprotected, for the management processor,
// saving and inspection.
//
// Host writes are counted by bus access (a block write of many bytes is one
// write), so that a test can cut the server's power just before a chosen
// write lands: the boot then ends as a power cycle and the NVRAM keeps what
// the writes before it left.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "sim/devices/PowerCut.h"
#include "sim/devices/RegionProtection.h"
#include "sim/machine/AlwaysInline.h"
#include "sim/machine/Machine.h"
#include "sim/machine/PagedImage.h"
#include "sim/server/ServerLayout.h"

namespace tvx::sim {

class Nvram : public MemoryDevice {
 public:
  // Contents from `initial`: bytes past its end are 0, bytes past the
  // store's size are ignored.
  explicit Nvram(const PagedImage& initial);
  explicit Nvram(std::span<const uint8_t> initial) : Nvram(PagedImage(kNvramSize, 0x00, initial)) {}
  Nvram(const Nvram&) = delete;
  Nvram& operator=(const Nvram&) = delete;

  // The protection host accesses honour; it must outlive the store.
  void setProtection(const RegionProtection& protection) { protection_ = &protection; }
  // The power cut host writes go through (null: none); it must outlive the
  // store while set.
  void setPowerCut(PowerCut* cut) { cut_ = cut; }
  // Host writes counted by that power cut so far (the server's own counts
  // only NVRAM writes; a campaign's counts CMOS writes too).
  uint64_t writes() const { return cut_ != nullptr ? cut_->writes() : 0; }

  // NVRAM byte `offset` as the host sees it; past the store, or hidden,
  // reads 0xFF and ignores the write; read-only ignores the write.
  TVX_SIM_ALWAYS_INLINE uint8_t read(uint64_t offset) const {
    if (offset >= kNvramSize || (protection_ != nullptr && protection_->hidden(offset))) return 0xFF;
    return bytes_.read(offset);
  }
  void write(uint64_t offset, uint8_t value) {
    if (offset >= kNvramSize || (protection_ != nullptr && !protection_->writable(offset))) return;
    if (cut_ != nullptr) cut_->beforeByte(PersistentStore::Nvram, offset);
    bytes_.write(offset, value);
  }

  // The linear window: little-endian accesses of 1 to 8 bytes at an offset.
  uint64_t memRead(uint64_t offset, unsigned size) override;
  void memWrite(uint64_t offset, unsigned size, uint64_t value) override;
  // A block copy out of the window, byte by byte as read() gives them.
  bool memReadBlock(uint64_t offset, std::span<uint8_t> out) override;
  bool memWriteBlock(uint64_t offset, std::span<const uint8_t> in) override;

  // Non-volatile: a reset keeps the contents.
  void reset() {}

  // The live store, for saving and inspection.
  PagedImage& bytes() { return bytes_; }
  const PagedImage& bytes() const { return bytes_; }

 private:
  PagedImage bytes_;
  const RegionProtection* protection_ = nullptr;
  PowerCut* cut_ = nullptr;
};

// The paged register set through which function 0's window and the
// configuration port's logical device 0x0B reach the NVRAM: a page number in
// two registers, and 32 data registers that are the bytes of that page.
struct NvramPaging {
  static constexpr uint8_t kData = 0x80;
  static constexpr uint8_t kDataSize = 0x20;
  static constexpr uint8_t kPageLow = 0xA6;
  static constexpr uint8_t kPageHigh = 0xA7;

  // The NVRAM byte that register `reg` is while `page` is selected, or
  // nullopt when `reg` is not a data register.
  static constexpr std::optional<uint64_t> byteOf(unsigned reg, uint16_t page) {
    if (reg < kData || reg >= kData + kDataSize) return std::nullopt;
    return uint64_t{page} * kDataSize + (reg - kData);
  }
};

}  // namespace tvx::sim
