// Function 0's configuration register window and the blocks behind it.
#include "sim/devices/AsicRegisterWindow.h"

namespace tvx::sim {

AsicRegisterWindow::AsicRegisterWindow(Nvram& nvram, GpiBank& gpi, AsicResetCause& resetCause, ScanChain& scanChain,
                                       RegionProtection& protection)
    : nvram_(nvram), gpi_(gpi), resetCause_(resetCause), scanChain_(scanChain), protection_(protection) {
  reset();
}

void AsicRegisterWindow::reset() {
  registers_.fill(0);
}

uint16_t AsicRegisterWindow::page() const {
  return static_cast<uint16_t>(registers_[NvramPaging::kPageLow] | (registers_[NvramPaging::kPageHigh] << 8));
}

void AsicRegisterWindow::setPage(uint16_t page) {
  registers_[NvramPaging::kPageLow] = static_cast<uint8_t>(page);
  registers_[NvramPaging::kPageHigh] = static_cast<uint8_t>(page >> 8);
}

uint8_t AsicRegisterWindow::readByte(uint16_t offset) {
  if (offset >= kSize) return 0xFF;
  if (isRegionDescriptor(offset, 1)) return static_cast<uint8_t>(protection_.ioRead(offset, 1));
  if (auto byte = NvramPaging::byteOf(offset, page())) return nvram_.read(*byte);
  if (isScanChain(offset)) return scanChain_.readByte(offset - ScanChain::kFirstRegister);
  if (GpiBank::owns(offset)) return gpi_.readByte(offset);
  if (AsicResetCause::owns(offset)) return resetCause_.readByte(offset);
  return registers_[offset];
}

void AsicRegisterWindow::writeByte(uint16_t offset, uint8_t value) {
  if (offset >= kSize) return;
  if (isRegionDescriptor(offset, 1)) {
    protection_.ioWrite(offset, 1, value);
  } else if (auto byte = NvramPaging::byteOf(offset, page())) {
    nvram_.write(*byte, value);
  } else if (isScanChain(offset)) {
    scanChain_.writeByte(offset - ScanChain::kFirstRegister, value);
  } else if (GpiBank::owns(offset)) {
    gpi_.writeByte(offset, value);
  } else if (AsicResetCause::owns(offset)) {
    resetCause_.writeByte(offset, value);
  } else {
    registers_[offset] = value;
  }
}

uint32_t AsicRegisterWindow::read(uint16_t offset, unsigned size) {
  if (isRegionDescriptor(offset, size)) return protection_.ioRead(offset, size);
  return PciConfigBlock::read(offset, size);
}

void AsicRegisterWindow::write(uint16_t offset, unsigned size, uint32_t value) {
  if (isRegionDescriptor(offset, size)) {
    protection_.ioWrite(offset, size, value);
    return;
  }
  PciConfigBlock::write(offset, size, value);
}

}  // namespace tvx::sim
