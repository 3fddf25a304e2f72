// The state of the video function's VGA core as plain values: every
// register group, the DAC palette and the four 64 KiB planes. The device
// (Vga) changes it; the screen renderers read it and nothing else, as a
// monitor sees only what the hardware scans out.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/machine/PagedImage.h"

namespace tvx::sim {

struct VgaState {
  static constexpr std::size_t kPlaneCount = 4;
  static constexpr std::size_t kPlaneSize = 0x10000;

  // Register counts of each indexed group.
  static constexpr std::size_t kSequencerCount = 5;
  static constexpr std::size_t kCrtcCount = 25;
  static constexpr std::size_t kGraphicsCount = 9;
  static constexpr std::size_t kAttributeCount = 21;

  uint8_t miscOutput = 0;
  uint8_t featureControl = 0;

  uint8_t sequencerIndex = 0;
  std::array<uint8_t, kSequencerCount> sequencer{};
  uint8_t crtcIndex = 0;
  std::array<uint8_t, kCrtcCount> crtc{};
  uint8_t graphicsIndex = 0;
  std::array<uint8_t, kGraphicsCount> graphics{};

  // Attribute controller: the index byte (bit 5 is the palette address
  // source: 1 while the display owns the palette) and the flip-flop that
  // decides whether a write to 0x3C0 is an index (false) or data (true).
  uint8_t attributeIndex = 0;
  bool attributeFlipFlopData = false;
  std::array<uint8_t, kAttributeCount> attribute{};

  // DAC: 256 entries of three 6-bit levels, the pixel mask, and the
  // auto-incrementing read and write positions (entry and component).
  std::array<std::array<uint8_t, 3>, 256> dac{};
  uint8_t dacPixelMask = 0xFF;
  uint8_t dacWriteIndex = 0;
  uint8_t dacReadIndex = 0;
  uint8_t dacWriteComponent = 0;
  uint8_t dacReadComponent = 0;
  bool dacLastIndexWasRead = false;

  // The ASIC's extension registers behind 0x3DE/0x3DF.
  uint8_t extensionIndex = 0;
  std::array<uint8_t, 256> extension{};

  // The four planes, plane p at p * kPlaneSize, and the latches a read loads.
  // Paged, so that a copy of the state (each boot's report holds one) and a
  // new server cost no 256 KiB; pages the module writes are copied then.
  PagedImage planes{kPlaneCount * kPlaneSize, 0};
  std::array<uint8_t, kPlaneCount> latches{};

  uint8_t plane(std::size_t index, std::size_t address) const { return planes[index * kPlaneSize + address]; }
};

}  // namespace tvx::sim
