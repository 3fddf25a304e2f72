// The VGA core of the ASIC's video function: the legacy ports 0x3B0-0x3DF
// (sequencer, CRT controller, graphics and attribute controllers, DAC,
// miscellaneous output, input status, the ASIC's extension registers at
// 0x3DE/0x3DF) and the legacy memory window onto four planes.
//
// Ports. The CRT controller and input status 1 answer at 0x3D4/0x3D5/0x3DA
// while miscellaneous output bit 0 is set (colour) and at 0x3B4/0x3B5/0x3BA
// while it is clear; reading input status 1 puts the attribute flip-flop on
// "index". CRT registers 0-7 are write-protected while register 0x11 bit 7
// is set (but the line-compare bit 4 of register 7). Retrace and
// display-enable bits of input status read 0: the firmware never times
// itself by them.
//
// Memory. Graphics register 6 selects the window (0xA0000 for 128 or 64 KiB,
// 0xB0000 or 0xB8000 for 32 KiB); addresses outside it are not decoded.
// Writes go to the planes the sequencer's map mask enables: with odd/even
// addressing (sequencer register 4 bit 2 clear) even addresses reach planes
// 0 and 2, odd ones planes 1 and 3, at the address with bit 0 cleared; with
// chain 4, the low two bits choose the plane. Write modes 0-3 with rotate,
// set/reset, logical function and bit mask work on the latches, which every
// read loads. Reads return the plane read map select names (odd/even: its
// bit 1 with address bit 0, by graphics register 5 bit 4), or in read mode 1
// the colour compare. The odd/even page bit of miscellaneous output is not
// modelled: one page is all a text console uses.
#pragma once

#include <cstdint>

#include "sim/devices/PciType0Function.h"
#include "sim/devices/VgaState.h"
#include "sim/machine/ByteIoDevice.h"
#include "sim/machine/Machine.h"

namespace tvx::sim {

class Vga : public ByteIoDevice, public MemoryDevice, public LegacyDecoder {
 public:
  static constexpr uint16_t kFirstPort = 0x3B0;
  static constexpr uint16_t kLastPort = 0x3DF;
  static constexpr uint64_t kMemoryBase = 0xA0000;
  static constexpr uint64_t kMemoryLast = 0xBFFFF;

  Vga();
  // A VGA core that comes up holding `kept` (a warm reset of the host does
  // not reach the ASIC's video memory and registers).
  explicit Vga(const VgaState& kept);
  Vga(const Vga&) = delete;
  Vga& operator=(const Vga&) = delete;

  // Power-on state: every register 0, the DAC pixel mask 0xFF, the planes
  // cleared.
  void reset();

  uint8_t readByte(uint16_t port) override;
  void writeByte(uint16_t port, uint8_t value) override;
  uint64_t memRead(uint64_t address, unsigned size) override;
  void memWrite(uint64_t address, unsigned size, uint64_t value) override;
  // Bytes read and written in order, as memRead and memWrite would take
  // them one by one (the latches end as the last read leaves them).
  bool memReadBlock(uint64_t address, std::span<uint8_t> out) override;
  bool memWriteBlock(uint64_t address, std::span<const uint8_t> in) override;

  // What the function decodes at the legacy addresses, as registers say now.
  IoDevice* decodeIo(uint16_t port) override;
  MemoryDevice* decodeMemory(uint64_t address) override;
  MemoryDevice* decodeMemorySpan(uint64_t address, DecodeSpan& span) override;

  const VgaState& state() const { return state_; }

 private:
  bool colourAddresses() const;
  uint8_t readAttribute();
  void writeAttribute(uint8_t value);
  uint8_t readDacData();
  void writeDacData(uint8_t value);
  void writeCrtc(uint8_t value);
  // The window's first address and size, from graphics register 6.
  uint64_t windowBase() const;
  uint64_t windowSize() const;
  uint8_t readMemory(uint32_t offset);
  // Where a read at window offset `offset` looks: the address in the planes
  // and the plane read mode 0 returns.
  struct ReadRoute {
    uint32_t address;
    unsigned plane;
  };
  ReadRoute routeRead(uint32_t offset) const;
  // What a read returns once it has loaded `latches`, by the read mode.
  uint8_t readResult(const std::array<uint8_t, VgaState::kPlaneCount>& latches, unsigned plane) const;
  // A block's bytes at window offsets from `offset`, inside one span of
  // kRunSpan offsets, read as one read each would.
  void readRun(uint32_t offset, std::span<uint8_t> out);
  void writeMemory(uint32_t offset, uint8_t value);
  // Where a write at window offset `offset` lands: the address in the
  // planes and the planes it reaches.
  struct WriteRoute {
    uint32_t address;
    uint8_t planes;
  };
  WriteRoute routeWrite(uint32_t offset) const;
  // What a write leaves in one plane, by the write mode, the graphics
  // registers and the plane's latch as they stand: apply it to the byte.
  struct PlaneWrite {
    uint8_t mode = 0;
    uint8_t function = 0;
    uint8_t rotate = 0;
    uint8_t bit = 0;
    uint8_t latch = 0;
    uint8_t setReset = 0;
    bool useSetReset = false;
    uint8_t bitMask = 0;
    uint8_t operator()(uint8_t value) const;
    // Whether the plane takes the byte as it is (write mode 0 without
    // set/reset, rotation or logical function, every bit enabled).
    bool keepsTheByte() const { return mode == 0 && !useSetReset && function == 0 && rotate == 0 && bitMask == 0xFF; }
  };
  PlaneWrite planeWrite(unsigned p) const;
  // A block's bytes at window offsets from `offset`, all inside one span of
  // kRunSpan offsets, written as one write each would.
  static constexpr uint32_t kRunSpan = 0x1000;
  // Calls run(offset, index, count) for each part of the `size` bytes at
  // `address` that the window decodes, in order, split where a span of
  // kRunSpan window offsets ends (index: where the part starts in the block).
  template <typename Run>
  void forEachRun(uint64_t address, std::size_t size, Run&& run) const;
  void writeRun(uint32_t offset, std::span<const uint8_t> bytes);
  PagedImage::ByteRef planeByte(unsigned plane, uint32_t address);

  VgaState state_;
};

}  // namespace tvx::sim
