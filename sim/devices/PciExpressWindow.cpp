// ECAM address decomposition and access splitting.
#include "sim/devices/PciExpressWindow.h"
#include "sim/machine/ByteLanes.h"

namespace tvx::sim {

PciExpressWindow::PciExpressWindow(PciHierarchy& pci) : pci_(pci) {}

PciAddress PciExpressWindow::decompose(uint64_t address) {
  const uint64_t offset = address - kBase;
  return {static_cast<uint8_t>(offset >> 20), static_cast<uint8_t>((offset >> 15) & 0x1F),
          static_cast<uint8_t>((offset >> 12) & 0x7), static_cast<uint16_t>(offset & 0xFFF)};
}

uint64_t PciExpressWindow::memRead(uint64_t address, unsigned size) {
  // The tail of an access that starts at the window's top is not ours.
  if (address < kBase || address > kLast) return allOnes(size);
  if (size == 8) return memRead(address, 4) | (memRead(address + 4, 4) << 32);
  const PciAddress target = decompose(address);
  if ((size == 1 || size == 2 || size == 4) && target.reg + size <= kPciConfigSize) {
    return pci_.configRead(PciConfigMechanism::Ecam, target, size);
  }
  return assembleBytes(size, 8, [&](unsigned i) { return memRead(address + i, 1); });
}

void PciExpressWindow::memWrite(uint64_t address, unsigned size, uint64_t value) {
  if (address < kBase || address > kLast) return;
  if (size == 8) {
    memWrite(address, 4, value & 0xFFFFFFFF);
    memWrite(address + 4, 4, value >> 32);
    return;
  }
  const PciAddress target = decompose(address);
  if ((size == 1 || size == 2 || size == 4) && target.reg + size <= kPciConfigSize) {
    pci_.configWrite(PciConfigMechanism::Ecam, target, size, static_cast<uint32_t>(value));
    return;
  }
  splitBytes(size, 8, value, [&](unsigned i, uint8_t byte) { memWrite(address + i, 1, byte); });
}

}  // namespace tvx::sim
