// The host bridge's configuration mechanism at I/O 0xCF8-0xCFF:
// CONFIG_ADDRESS, the 32-bit register at 0xCF8 (bit 31 enable, bits 23-16
// bus, 15-11 device, 10-8 function, 7-2 register dword), and the data window
// at 0xCFC-0xCFF, where an access at 0xCFC + k reaches register dword | k.
// Registers 0x00-0xFF are reachable this way.
#pragma once

#include <cstdint>

#include "sim/machine/Machine.h"
#include "sim/machine/PciHierarchy.h"

namespace tvx::sim {

class HostBridge : public IoDevice {
 public:
  static constexpr uint16_t kConfigAddressPort = 0xCF8;
  static constexpr uint16_t kConfigDataPort = 0xCFC;
  static constexpr uint16_t kLastPort = 0xCFF;
  static constexpr uint32_t kEnable = 0x80000000;

  // Issues its cycles on `pci`, which must outlive the bridge.
  explicit HostBridge(PciHierarchy& pci);

  // Power-on state: CONFIG_ADDRESS 0 (configuration cycles disabled).
  void reset();

  // A 32-bit access at 0xCF8 is CONFIG_ADDRESS; narrower accesses to
  // 0xCF8-0xCFB are not decoded (read all ones, writes dropped). A data
  // access issues a configuration cycle when the enable bit is set; otherwise
  // it reads all ones and its write is dropped. Bytes of an access that run
  // past 0xCFF read 0xFF and are not written; an access of no bytes reaches
  // nothing.
  uint32_t ioRead(uint16_t port, unsigned size) override;
  void ioWrite(uint16_t port, unsigned size, uint32_t value) override;

  // CONFIG_ADDRESS as last written, without a bus access.
  uint32_t configAddress() const { return configAddress_; }

 private:
  // The function (its hierarchy key) and register a data access at `port`
  // reaches, and its size within the data window.
  uint16_t functionKey() const;
  uint16_t registerOf(uint16_t port) const;
  static unsigned fit(uint16_t port, unsigned size);

  PciHierarchy& pci_;
  uint32_t configAddress_ = 0;
};

}  // namespace tvx::sim
