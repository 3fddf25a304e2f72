// A PCI function with a type 0 header, as the ASIC's functions implement it:
// 4 KB of configuration space that is plain storage except the read-only
// identifier, class/revision and header type, six BAR registers and the
// option-ROM BAR whose sizes are fixed by the hardware, and decoding of
// memory and I/O cycles by those BARs under the command register's enables.
//
// An I/O BAR of a function that decodes 16 I/O address bits reads its upper
// half as 0; with 32-bit decode the upper half holds address bits. A 64-bit
// memory BAR (type 0x4) takes the next BAR register as the upper half of its
// address: every bit of it is writable, it reads back as written (all ones
// after a sizing write), and the BAR decodes at upper << 32 | lower.
//
// What a BAR decodes goes to that BAR's handler, which sees offsets into the
// BAR (not bus addresses); a BAR without a handler is plain sparse storage.
// The option ROM reads 0xFF. A register block (PciConfigBlock) can take over
// a range of the device-specific configuration space. A write to the header
// (below 0x40: command, BARs, option-ROM BAR) and a reset tell the hierarchy
// that what the function decodes may have changed.
#pragma once

#include <array>
#include <cstdint>

#include "sim/machine/ByteIoDevice.h"
#include "sim/machine/Machine.h"
#include "sim/machine/PciBus.h"
#include "sim/machine/SparseMemory.h"
#include "sim/server/ServerLayout.h"

namespace tvx::sim {

// Resources a function decodes at fixed legacy addresses besides its BARs
// (a VGA-compatible function's ports and memory window), under the same
// command-register enables as its BARs. A decoder whose ranges follow its
// own registers calls decodeChanged() when they move.
class LegacyDecoder : public BusDecoder {
 protected:
  // What this decoder claims may have changed.
  void decodeChanged() {
    if (owner_ != nullptr) owner_->decodeChanged();
  }

 private:
  friend class PciType0Function;
  PciFunction* owner_ = nullptr;
};

class PciType0Function : public PciFunction {
 public:
  static constexpr uint16_t kCommand = 0x04;
  static constexpr uint16_t kCommandIoEnable = 0x1;
  static constexpr uint16_t kCommandMemoryEnable = 0x2;
  static constexpr uint16_t kBar0 = 0x10;
  static constexpr unsigned kBarCount = 6;
  static constexpr uint16_t kRomBar = 0x30;

  // The function as built: identifier, class/revision, BAR sizes and I/O
  // decode from `hardware`; header type 0x80 when `multiFunction`, else
  // 0x00. Throws std::invalid_argument for a BAR or ROM size that is not a
  // power of two (at least 4 bytes for I/O, 16 for memory, 2 KB for a ROM),
  // a 64-bit BAR without a free BAR register after it, or an I/O decode other
  // than 16 or 32 bits.
  PciType0Function(const AsicFunctionLayout& hardware, bool multiFunction);
  PciType0Function(const PciType0Function&) = delete;
  PciType0Function& operator=(const PciType0Function&) = delete;

  // Power-on state: configuration registers 0, BARs unassigned, decoding off;
  // the sparse BAR contents are forgotten.
  void reset();

  uint32_t configRead(uint16_t reg, unsigned size) override;
  void configWrite(uint16_t reg, unsigned size, uint32_t value) override;
  PciRegisterBlock registerBlock() const override { return block_; }
  IoDevice* decodeIo(uint16_t port) override;
  MemoryDevice* decodeMemory(uint64_t address) override;
  IoDevice* decodeIoSpan(uint16_t port, DecodeSpan& span) override;
  MemoryDevice* decodeMemorySpan(uint64_t address, DecodeSpan& span) override;

  // Hands the contents of an I/O or memory BAR (index 0-5) to a device that
  // sees offsets into the BAR. The device must outlive the function.
  void setBarHandler(unsigned bar, IoDevice& handler);
  void setBarHandler(unsigned bar, MemoryDevice& handler);
  // Hands configuration registers first..last (inside 0x40-0xFFF) to a block.
  void setConfigBlock(uint16_t first, uint16_t last, PciConfigBlock& block);
  // Adds the legacy resources a decoder claims (asked after the BARs). The
  // decoder must outlive the function.
  void setLegacyDecoder(LegacyDecoder& decoder);

 private:
  // The decoder's view of one BAR: translates bus addresses to offsets.
  class BarWindow : public IoDevice, public MemoryDevice {
   public:
    BarWindow() = default;
    void bind(PciType0Function& owner, unsigned index) {
      owner_ = &owner;
      index_ = index;
    }
    uint32_t ioRead(uint16_t port, unsigned size) override;
    void ioWrite(uint16_t port, unsigned size, uint32_t value) override;
    uint64_t memRead(uint64_t address, unsigned size) override;
    void memWrite(uint64_t address, unsigned size, uint64_t value) override;
    // Passed to the BAR's handler; the copy lies inside the BAR.
    bool memReadBlock(uint64_t address, std::span<uint8_t> out) override;
    bool memWriteBlock(uint64_t address, std::span<const uint8_t> in) override;

   private:
    PciType0Function* owner_ = nullptr;
    unsigned index_ = 0;
  };

  // Option-ROM contents: erased, read-only.
  class RomWindow : public MemoryDevice {
   public:
    uint64_t memRead(uint64_t address, unsigned size) override;
    void memWrite(uint64_t, unsigned, uint64_t) override {}
  };

  uint8_t readByte(uint16_t reg);
  // A header access byte by byte, lowest register first (kept out of the
  // fast paths of configRead and configWrite).
  [[gnu::noinline]] uint32_t readBytes(uint16_t reg, unsigned size);
  [[gnu::noinline]] void writeBytes(uint16_t reg, unsigned size, uint32_t value);
  void writeByte(uint16_t reg, uint8_t value);
  bool isUpperHalf(unsigned bar) const;
  uint32_t barMask(unsigned bar) const;
  uint32_t barFlags(unsigned bar) const;
  // Where BAR `bar` decodes, as the registers say; barBase is the copy kept
  // current by every BAR write and reset (read on every access).
  uint64_t assignedBase(unsigned bar) const;
  void refreshBases();
  uint64_t barBase(unsigned bar) const { return bases_[bar]; }
  uint16_t command() const;

  AsicFunctionLayout hardware_;
  uint8_t headerType_;
  std::array<uint8_t, kPciConfigSize> config_{};
  std::array<uint32_t, kBarCount> bars_{};
  std::array<uint64_t, kBarCount> bases_{};
  uint32_t rom_ = 0;

  std::array<BarWindow, kBarCount> windows_;
  std::array<SparseMemory, kBarCount> storage_;
  std::array<IoDevice*, kBarCount> ioHandlers_{};
  std::array<MemoryDevice*, kBarCount> memoryHandlers_{};
  RomWindow romWindow_;

  LegacyDecoder* legacy_ = nullptr;
  PciRegisterBlock block_;
};

}  // namespace tvx::sim
