// Function 0's register window: configuration offsets 0x800-0xFFF, reachable
// only through the PCI Express window. Plain storage except the registers
// of the ASIC's blocks behind it:
// - the paged NVRAM registers: window offsets 0xA6/0xA7 hold the page number
//   (low/high byte) and 0x80 + k (k < 32) is NVRAM byte page * 32 + k,
//   subject to the region protection like every host path;
// - the general-purpose inputs (GpiBank: 0x40-0x47, 0x4C-0x4F, 0x60-0x67);
// - the reset causes (AsicResetCause: 0x73-0x77);
// - the scan chain's sequence register (ScanChain: 0xB8/0xB9);
// - the NVRAM region descriptor register (RegionProtection: 0xAC-0xAF), the
//   same register as function 0's I/O offset 0xAC: a 32-bit write programs
//   a descriptor, a byte write of 0xAF selects one.
// The bit-field bank (0xB0-0xB7, 0xF8-0x100) and the set-bit bank
// (0x120-0x130) are plain read/write registers, and so are the ASR timer's
// registers (0x58 status, 0x5B command, 0x5D control) and the feature
// enables (0xD0, 0xDD with the SNA function's enable in bit 2, 0xDE with
// the UHCI controller's in bit 6, and 0x188-0x18B), all 0 at power-on.
#pragma once

#include <array>
#include <cstdint>

#include "sim/devices/AsicResetCause.h"
#include "sim/devices/GpiBank.h"
#include "sim/devices/Nvram.h"
#include "sim/devices/PciType0Function.h"
#include "sim/devices/RegionProtection.h"
#include "sim/devices/ScanChain.h"
#include "sim/machine/AlwaysInline.h"

namespace tvx::sim {

class AsicRegisterWindow final : public PciConfigBlock {
 public:
  static constexpr uint16_t kFirstRegister = 0x800;  // configuration offset of window offset 0
  static constexpr uint16_t kSize = 0x800;
  static constexpr uint16_t kFeatureEnables0 = 0xDD;
  static constexpr uint16_t kFeatureEnables1 = 0xDE;
  static constexpr uint8_t kSnaFunctionEnable = 0x04;  // in enables 0
  static constexpr uint8_t kUhciEnable = 0x40;         // in enables 1

  // Reaches into the given blocks, which must outlive the window.
  AsicRegisterWindow(Nvram& nvram, GpiBank& gpi, AsicResetCause& resetCause, ScanChain& scanChain,
                     RegionProtection& protection);

  // Power-on state: every plain register 0, page 0 (the blocks reset
  // themselves).
  void reset();

  // offset is from the window's start (configuration offset 0x800).
  uint8_t readByte(uint16_t offset) override;
  void writeByte(uint16_t offset, uint8_t value) override;
  uint32_t read(uint16_t offset, unsigned size) override;
  void write(uint16_t offset, unsigned size, uint32_t value) override;

  // The page number held in 0xA6/0xA7, without a bus access.
  TVX_SIM_ALWAYS_INLINE uint16_t page() const {
    return static_cast<uint16_t>(registers_[NvramPaging::kPageLow] | (registers_[NvramPaging::kPageHigh] << 8));
  }
  TVX_SIM_ALWAYS_INLINE void setPage(uint16_t page) {
    registers_[NvramPaging::kPageLow] = static_cast<uint8_t>(page);
    registers_[NvramPaging::kPageHigh] = static_cast<uint8_t>(page >> 8);
  }

 private:
  [[gnu::noinline]] uint32_t readWide(uint16_t offset, unsigned size);
  [[gnu::noinline]] void writeSlowly(uint16_t offset, unsigned size, uint32_t value);
  static bool isRegionDescriptor(uint16_t offset, unsigned size) {
    return offset >= RegionProtection::kDescriptor && offset + size - 1 <= RegionProtection::kSelect;
  }

  Nvram& nvram_;
  GpiBank& gpi_;
  AsicResetCause& resetCause_;
  ScanChain& scanChain_;
  RegionProtection& protection_;
  std::array<uint8_t, kSize> registers_{};
};

}  // namespace tvx::sim
