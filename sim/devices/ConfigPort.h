// The ASIC's configuration port at I/O 0x2E (index) / 0x2F (data), a
// super-I/O style port that is always decoded. Register 0x07 selects the
// logical device; registers 0x00-0x2F are global, 0x30-0xFF belong to the
// selected logical device, all plain storage except logical device 0x0B,
// the NVRAM window: its registers 0xA6/0xA7 are its page number (low/high
// byte) and 0x80 + k (k < 32) is NVRAM byte page * 32 + k. That page number
// is its own, separate from function 0's.
//
// A logical device's registers get storage at its first write: until then
// they read 0, as after a reset. A boot selects a few of the 256 devices, so
// building and resetting a port clears a 512-byte table, not 53 KB.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "sim/devices/Nvram.h"
#include "sim/machine/ByteIoDevice.h"

namespace tvx::sim {

class ConfigPort : public ByteIoDevice {
 public:
  static constexpr uint16_t kIndexPort = 0x2E;
  static constexpr uint16_t kDataPort = 0x2F;
  static constexpr uint8_t kLogicalDeviceSelect = 0x07;
  static constexpr uint8_t kFirstDeviceRegister = 0x30;
  static constexpr uint8_t kNvramDevice = 0x0B;

  // Pages into `nvram`, which must outlive the port.
  explicit ConfigPort(Nvram& nvram);

  // Power-on state: index 0, logical device 0, every register 0.
  void reset();

  // 0x2E reads back the last index written; 0x2F reaches the indexed register.
  uint8_t readByte(uint16_t port) override;
  void writeByte(uint16_t port, uint8_t value) override;

  // Where a logical device is placed by its standard registers: activate
  // (0x30 bit 0), I/O base (0x60 high, 0x61 low byte) and IRQ (0x70).
  struct Placement {
    bool active = false;
    uint16_t base = 0;
    uint8_t irq = 0;
    bool operator==(const Placement&) const = default;
  };
  Placement placement(uint8_t device) const;

  // The index register and the selected logical device, without a bus
  // access.
  uint8_t index() const { return index_; }
  uint8_t selectedDevice() const { return global_[kLogicalDeviceSelect]; }

  // Logical device 0x0B's NVRAM page number, without a bus access.
  uint16_t nvramPage() const;
  void setNvramPage(uint16_t page);

 private:
  static constexpr std::size_t kDeviceRegisters = 0x100 - kFirstDeviceRegister;
  using Bank = std::array<uint8_t, kDeviceRegisters>;  // one device's 0x30-0xFF
  uint8_t readRegister(uint8_t reg) const;
  void writeRegister(uint8_t reg, uint8_t value);
  // The register for a write: the device gets its bank at the first one.
  uint8_t& deviceRegister(uint8_t device, uint8_t reg);
  // The register's value: 0 while the device has no bank.
  uint8_t deviceRegister(uint8_t device, uint8_t reg) const;

  Nvram& nvram_;
  uint8_t index_ = 0;
  std::array<uint8_t, kFirstDeviceRegister> global_{};
  std::array<uint16_t, 256> bankOf_{};  // per logical device: 0 none, else its bank's index + 1
  std::vector<Bank> banks_;             // in the order the devices were first written
};

}  // namespace tvx::sim
