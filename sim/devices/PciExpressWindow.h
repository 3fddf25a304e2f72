// The PCI Express enhanced configuration window (ECAM) at physical
// 0x80000000-0x8FFFFFFF: offset = bus << 20 | device << 15 | function << 12
// | register, so every function's full 4 KB configuration space is reachable.
// Page k of the window (offset >> 12) is the function with key k of the
// hierarchy (bus << 8 | device << 3 | function); the machine remembers what
// a page routes to while the hierarchy's generation stands.
#pragma once

#include <cstdint>

#include "sim/machine/Machine.h"
#include "sim/machine/PciHierarchy.h"

namespace tvx::sim {

class PciExpressWindow final : public ConfigWindow {
 public:
  static constexpr uint64_t kBase = 0x80000000;
  static constexpr uint64_t kLast = 0x8FFFFFFF;

  // Issues its cycles on `pci`, which must outlive the window.
  explicit PciExpressWindow(PciHierarchy& pci);

  // The register an address in the window selects.
  static PciAddress decompose(uint64_t address);

  // Accesses of 1, 2 or 4 bytes are one configuration cycle; an 8-byte access
  // is two 4-byte cycles, low dword first. An access that would run past its
  // function's 4 KB is carried out as byte cycles.
  uint64_t memRead(uint64_t address, unsigned size) override;
  void memWrite(uint64_t address, unsigned size, uint64_t value) override;
  ConfigPageRoute routePage(uint64_t page) override;
  const DecodeGeneration& routeGeneration() const override { return *pci_.generation(); }

 private:
  // Whether the access is one configuration cycle: 1, 2 or 4 bytes in the
  // window, inside one function's 4 KB.
  static bool oneCycle(uint64_t address, unsigned size) {
    return address >= kBase && address <= kLast && (size == 1 || size == 2 || size == 4) &&
           (address & (kPciConfigSize - 1)) + size <= kPciConfigSize;
  }
  static uint16_t functionKey(uint64_t address) { return static_cast<uint16_t>((address - kBase) >> 12); }
  static uint16_t registerOf(uint64_t address) { return static_cast<uint16_t>(address & (kPciConfigSize - 1)); }
  [[gnu::noinline]] uint64_t splitRead(uint64_t address, unsigned size);
  [[gnu::noinline]] void splitWrite(uint64_t address, unsigned size, uint64_t value);

  PciHierarchy& pci_;
};

}  // namespace tvx::sim
