// The chipset's LPC bridge at PCI bus 0, device 31, function 0: which legacy
// I/O ranges it forwards to the LPC bus. Configuration space is plain
// storage except the read-only identifier, class and header type, and the
// decode registers, whose reserved bits read 0:
//   0x80 (16 bits) I/O decode: COM A's range in bits 2-0 and COM B's in bits
//     6-4 (0 0x3F8, 1 0x2F8, 2 0x220, 3 0x228, 4 0x238, 5 0x2E8, 6 0x338,
//     7 0x3E8, eight ports each), parallel port in bits 9-8 (0 0x378,
//     1 0x278, 2 0x3BC), floppy in bit 12 (0 0x3F0, 1 0x370);
//   0x82 (16 bits) enables: bit 0 COM A, 1 COM B, 2 parallel port, 3 floppy
//     (bits 8-13, the other fixed devices, are storage);
//   0x84, 0x88, 0x8C, 0x90 (32 bits) generic ranges: bit 0 enable, bits
//     15-2 the base, bits 23-18 the address bits 7-2 that are ignored.
#pragma once

#include <array>
#include <cstdint>

#include "sim/machine/PciBus.h"

namespace tvx::sim {

class LpcBridge : public PciFunction {
 public:
  static constexpr uint8_t kDevice = 31;
  static constexpr uint8_t kFunction = 0;
  static constexpr uint32_t kIdentifier = 0xA3068086;
  static constexpr uint16_t kIoDecode = 0x80;
  static constexpr uint16_t kIoEnables = 0x82;
  static constexpr uint16_t kGenericRange1 = 0x84;
  static constexpr unsigned kGenericRanges = 4;

  LpcBridge();

  // Power-on state: every register 0; nothing is forwarded.
  void reset();

  uint32_t configRead(uint16_t reg, unsigned size) override;
  void configWrite(uint16_t reg, unsigned size, uint32_t value) override;
  // The bridge has no BARs.
  IoDevice* decodeIo(uint16_t) override { return nullptr; }
  MemoryDevice* decodeMemory(uint64_t) override { return nullptr; }
  IoDevice* decodeIoSpan(uint16_t, DecodeSpan&) override { return nullptr; }
  MemoryDevice* decodeMemorySpan(uint64_t, DecodeSpan&) override { return nullptr; }

  // Whether the bridge forwards an access to `port` to the LPC bus.
  bool decodes(uint16_t port) const;
  uint16_t ioDecode() const;
  uint16_t ioEnables() const;
  uint32_t genericRange(unsigned index) const;

 private:
  uint8_t readByte(uint16_t reg) const;
  void writeByte(uint16_t reg, uint8_t value);
  uint32_t read32(uint16_t reg) const;

  std::array<uint8_t, kPciConfigSize> config_{};
};

}  // namespace tvx::sim
