// The platform's PCI Express root port: a PCI-to-PCI bridge (type 1 header)
// on bus 0 with the ASIC on its secondary bus. Configuration space is plain
// storage except the read-only identifier and header type and the bridge's
// base/limit registers, whose low bits are hardwired. The bridge forwards
// configuration cycles for its secondary..subordinate bus range, I/O cycles
// inside its I/O window (command bit 0) and memory cycles inside its memory
// or prefetchable window (command bit 1), plus the legacy VGA ranges when
// bridge control's VGA enable is set. Every write to the header (below 0x40,
// where those registers live) and a reset tell the hierarchy that routing
// may have changed.
#pragma once

#include <array>
#include <cstdint>

#include "sim/machine/PciBus.h"
#include "sim/server/ServerLayout.h"

namespace tvx::sim {

class RootPort : public PciBridge {
 public:
  static constexpr uint32_t kIdentifier = 0xA3388086;
  static constexpr uint16_t kCommand = 0x04;
  static constexpr uint16_t kBusNumbers = 0x18;
  static constexpr uint16_t kIoBase = 0x1C;
  static constexpr uint16_t kIoLimit = 0x1D;
  static constexpr uint16_t kMemoryBase = 0x20;
  static constexpr uint16_t kMemoryLimit = 0x22;
  static constexpr uint16_t kPrefetchableBase = 0x24;
  static constexpr uint16_t kPrefetchableLimit = 0x26;
  static constexpr uint16_t kBridgeControl = 0x3E;
  static constexpr uint16_t kBridgeControlVgaEnable = 0x8;

  // The bridge as wired: power-on bus numbers from `hardware`; its secondary
  // bus is known to the backdoor as bus `secondaryWiredNumber`.
  RootPort(const RootPortLayout& hardware, uint8_t secondaryWiredNumber);
  RootPort(const RootPort&) = delete;
  RootPort& operator=(const RootPort&) = delete;

  // Power-on state: registers 0 except the bus numbers; nothing forwarded.
  void reset();

  uint32_t configRead(uint16_t reg, unsigned size) override;
  void configWrite(uint16_t reg, unsigned size, uint32_t value) override;
  // The bridge has no BARs of its own that decode.
  IoDevice* decodeIo(uint16_t) override { return nullptr; }
  MemoryDevice* decodeMemory(uint64_t) override { return nullptr; }
  IoDevice* decodeIoSpan(uint16_t, DecodeSpan&) override { return nullptr; }
  MemoryDevice* decodeMemorySpan(uint64_t, DecodeSpan&) override { return nullptr; }

  uint8_t secondaryBusNumber() const override;
  uint8_t subordinateBusNumber() const override;
  bool forwardsIo(uint16_t port) const override;
  bool forwardsMemory(uint64_t address) const override;
  bool forwardsIoSpan(uint16_t port, DecodeSpan& span) const override;
  bool forwardsMemorySpan(uint64_t address, DecodeSpan& span) const override;
  PciBus& secondaryBus() override { return secondary_; }

 private:
  uint8_t readByte(uint16_t reg) const;
  void writeByte(uint16_t reg, uint8_t value);
  uint16_t read16(uint16_t reg) const;
  bool inMemoryWindow(uint16_t baseReg, uint16_t limitReg, uint64_t address, DecodeSpan& span) const;

  RootPortLayout hardware_;
  std::array<uint8_t, kPciConfigSize> config_{};
  PciBus secondary_;
};

}  // namespace tvx::sim
