// Function 0's configuration register window and its paged NVRAM access.
#include "sim/devices/AsicRegisterWindow.h"

namespace tvx::sim {

AsicRegisterWindow::AsicRegisterWindow(Nvram& nvram) : nvram_(nvram) { reset(); }

void AsicRegisterWindow::reset() { registers_.fill(0); }

uint16_t AsicRegisterWindow::page() const {
  return static_cast<uint16_t>(registers_[kPageLow] | (registers_[kPageHigh] << 8));
}

void AsicRegisterWindow::setPage(uint16_t page) {
  registers_[kPageLow] = static_cast<uint8_t>(page);
  registers_[kPageHigh] = static_cast<uint8_t>(page >> 8);
}

uint8_t AsicRegisterWindow::readByte(uint16_t offset) {
  if (offset >= kSize) return 0xFF;
  if (offset >= kNvramData && offset < kNvramData + kNvramDataSize) {
    return nvram_.read(uint64_t{page()} * kNvramDataSize + (offset - kNvramData));
  }
  return registers_[offset];
}

void AsicRegisterWindow::writeByte(uint16_t offset, uint8_t value) {
  if (offset >= kSize) return;
  if (offset >= kNvramData && offset < kNvramData + kNvramDataSize) {
    nvram_.write(uint64_t{page()} * kNvramDataSize + (offset - kNvramData), value);
    return;
  }
  registers_[offset] = value;
}

}  // namespace tvx::sim
