// Index/data access, logical-device banking and the NVRAM logical device.
#include "sim/devices/ConfigPort.h"

namespace tvx::sim {

ConfigPort::ConfigPort(Nvram& nvram) : nvram_(nvram) {}

// Clears bankOf_ together with banks_, because a nonzero entry left behind would point into the
// emptied vector. The page number goes back to 0 as well, since it sits in device 0x0B's bank; the
// NVRAM contents are not touched.
void ConfigPort::reset() {
  index_ = 0;
  global_.fill(0);
  bankOf_.fill(0);
  banks_.clear();
}

// The reference is good only until another device gets its first bank, since growing banks_ can
// move the storage. reg must be at least 0x30, or the subtraction leaves the bank.
uint8_t& ConfigPort::deviceRegister(uint8_t device, uint8_t reg) {
  if (bankOf_[device] == 0) {
    banks_.emplace_back();  // value-initialised: every register 0
    // Taken after the append, so the first device written gets 1 and 0 stays free to mean no bank.
    bankOf_[device] = static_cast<uint16_t>(banks_.size());
  }
  return banks_[bankOf_[device] - 1u][reg - kFirstDeviceRegister];
}

uint8_t ConfigPort::deviceRegister(uint8_t device, uint8_t reg) const {
  return bankOf_[device] == 0 ? uint8_t{0} : banks_[bankOf_[device] - 1u][reg - kFirstDeviceRegister];
}

// Uses the const lookup, so asking about an unwritten device gives inactive, base 0 and IRQ 0
// without creating a bank. Registers 0x60 = 0x03 and 0x61 = 0xF8 give base 0x03F8.
ConfigPort::Placement ConfigPort::placement(uint8_t device) const {
  return {(deviceRegister(device, 0x30) & 0x1) != 0,
          static_cast<uint16_t>(deviceRegister(device, 0x60) << 8 | deviceRegister(device, 0x61)),
          deviceRegister(device, 0x70)};
}

uint16_t ConfigPort::nvramPage() const {
  return static_cast<uint16_t>(deviceRegister(kNvramDevice, NvramPaging::kPageLow) |
                               (deviceRegister(kNvramDevice, NvramPaging::kPageHigh) << 8));
}

void ConfigPort::setNvramPage(uint16_t page) {
  deviceRegister(kNvramDevice, NvramPaging::kPageLow) = static_cast<uint8_t>(page);
  deviceRegister(kNvramDevice, NvramPaging::kPageHigh) = static_cast<uint8_t>(page >> 8);
}

uint8_t ConfigPort::readRegister(uint8_t reg) const {
  if (reg < kFirstDeviceRegister) return global_[reg];
  const uint8_t device = global_[kLogicalDeviceSelect];
  if (device == kNvramDevice) {
    // With page 2 selected, register 0x85 is NVRAM byte 2 * 32 + 5 = 69. Registers outside the
    // window fall through to the bank.
    if (auto byte = NvramPaging::byteOf(reg, nvramPage())) return nvram_.read(*byte);
  }
  return deviceRegister(device, reg);
}

void ConfigPort::writeRegister(uint8_t reg, uint8_t value) {
  if (reg < kFirstDeviceRegister) {
    global_[reg] = value;
    return;
  }
  const uint8_t device = global_[kLogicalDeviceSelect];
  if (device == kNvramDevice) {
    if (auto byte = NvramPaging::byteOf(reg, nvramPage())) {
      nvram_.write(*byte, value);
      return;
    }
  }
  deviceRegister(device, reg) = value;
}

uint8_t ConfigPort::readByte(uint16_t port) {
  if (port == kIndexPort) return index_;
  if (port == kDataPort) return readRegister(index_);
  return 0xFF;
}

void ConfigPort::writeByte(uint16_t port, uint8_t value) {
  if (port == kIndexPort) {
    index_ = value;
  } else if (port == kDataPort) {
    writeRegister(index_, value);
  }
}

}  // namespace tvx::sim
