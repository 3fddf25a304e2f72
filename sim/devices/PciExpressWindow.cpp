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

// One cycle of 1, 2 or 4 bytes inside a function's space is the fast path
// (a tail call into the hierarchy); the rest is split. The window's offset
// is the cycle's function key and register side by side.
uint64_t PciExpressWindow::memRead(uint64_t address, unsigned size) {
  if (oneCycle(address, size)) [[likely]] {
    return pci_.configReadAt(PciConfigMechanism::Ecam, functionKey(address), registerOf(address), size);
  }
  return splitRead(address, size);
}

uint64_t PciExpressWindow::splitRead(uint64_t address, unsigned size) {
  // The tail of an access that starts at the window's top is not ours.
  if (address < kBase || address > kLast) return allOnes(size);
  if (size == 8) return memRead(address, 4) | (memRead(address + 4, 4) << 32);
  return assembleBytes(size, 8, [&](unsigned i) { return memRead(address + i, 1); });
}

void PciExpressWindow::memWrite(uint64_t address, unsigned size, uint64_t value) {
  if (oneCycle(address, size)) [[likely]] {
    pci_.configWriteAt(PciConfigMechanism::Ecam, functionKey(address), registerOf(address), size,
                       static_cast<uint32_t>(value));
    return;
  }
  splitWrite(address, size, value);
}

ConfigPageRoute PciExpressWindow::routePage(uint64_t page) {
  if (page > (kLast - kBase) >> 12) return {};  // past the window: no cycle, no route
  return pci_.routeOfPage(static_cast<uint16_t>(page));
}

void PciExpressWindow::splitWrite(uint64_t address, unsigned size, uint64_t value) {
  if (address < kBase || address > kLast) return;
  if (size == 8) {
    memWrite(address, 4, value & 0xFFFFFFFF);
    memWrite(address + 4, 4, value >> 32);
    return;
  }
  splitBytes(size, 8, value, [&](unsigned i, uint8_t byte) { memWrite(address + i, 1, byte); });
}

}  // namespace tvx::sim
