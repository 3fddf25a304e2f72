// Function 0's register window: configuration offsets 0x800-0xFFF, reachable
// only through the PCI Express window. Plain storage except the paged NVRAM
// registers: window offsets 0xA6/0xA7 hold the page number (low/high byte)
// and 0x80 + k (k < 32) is NVRAM byte page * 32 + k.
#pragma once

#include <array>
#include <cstdint>

#include "sim/devices/Nvram.h"
#include "sim/devices/PciType0Function.h"

namespace tvx::sim {

class AsicRegisterWindow : public PciConfigBlock {
 public:
  static constexpr uint16_t kFirstRegister = 0x800;  // configuration offset of window offset 0
  static constexpr uint16_t kSize = 0x800;

  // Pages into `nvram`, which must outlive the window.
  explicit AsicRegisterWindow(Nvram& nvram);

  // Power-on state: every register 0, page 0.
  void reset();

  // offset is from the window's start (configuration offset 0x800).
  uint8_t readByte(uint16_t offset) override;
  void writeByte(uint16_t offset, uint8_t value) override;

  // The page number held in 0xA6/0xA7, without a bus access.
  uint16_t page() const;
  void setPage(uint16_t page);

 private:
  Nvram& nvram_;
  std::array<uint8_t, kSize> registers_{};
};

}  // namespace tvx::sim
