// The VGA core's ports: the indexed register groups, the attribute
// controller's flip-flop, the DAC's auto-incrementing palette access, and
// the legacy decode.
#include "sim/devices/Vga.h"

namespace tvx::sim {

namespace {

// Ports as the hardware decodes them.
constexpr uint16_t kAttributeWrite = 0x3C0;
constexpr uint16_t kAttributeRead = 0x3C1;
constexpr uint16_t kMiscWriteStatus0 = 0x3C2;  // write: misc output; read: input status 0
constexpr uint16_t kSequencerIndex = 0x3C4;
constexpr uint16_t kSequencerData = 0x3C5;
constexpr uint16_t kDacPixelMask = 0x3C6;
constexpr uint16_t kDacReadIndex = 0x3C7;  // write: read index; read: DAC state
constexpr uint16_t kDacWriteIndex = 0x3C8;
constexpr uint16_t kDacData = 0x3C9;
constexpr uint16_t kFeatureRead = 0x3CA;
constexpr uint16_t kMiscRead = 0x3CC;
constexpr uint16_t kGraphicsIndex = 0x3CE;
constexpr uint16_t kGraphicsData = 0x3CF;
constexpr uint16_t kExtensionIndex = 0x3DE;
constexpr uint16_t kExtensionData = 0x3DF;
// Offsets of the CRT controller and input status 1 from 0x3B0 (mono) or
// 0x3D0 (colour).
constexpr uint16_t kCrtcIndexOffset = 0x4;
constexpr uint16_t kCrtcDataOffset = 0x5;
constexpr uint16_t kStatus1Offset = 0xA;  // read: input status 1; write: feature control

constexpr uint8_t kMiscColourAddresses = 0x01;
constexpr unsigned kGcMiscellaneous = 6;
// The low five bits of the attribute index choose the register. Bit 5 is kept in the index and
// reads back with it, but takes no part in the choice.
constexpr uint8_t kAttributeIndexMask = 0x1F;
constexpr uint8_t kAttributePaletteSource = 0x20;
constexpr uint8_t kCrtcProtect = 0x80;
constexpr uint8_t kCrtcOverflow = 0x07;
constexpr uint8_t kOverflowLineCompare = 0x10;
constexpr uint8_t kCrtcVerticalRetraceEnd = 0x11;
constexpr uint8_t kDacLevelMask = 0x3F;

bool inMono(uint16_t port) {
  return port >= 0x3B0 && port <= 0x3BF;
}
bool inColour(uint16_t port) {
  return port >= 0x3D0 && port <= 0x3DF;
}

}  // namespace

Vga::Vga() {
  reset();
}

// Skips reset(), so the registers, latches and planes start exactly as they stand in the state
// passed in.
Vga::Vga(const VgaState& kept) : state_(kept) {}

// The decode is announced as well because clearing the registers moves it: miscellaneous output 0
// puts the CRT controller at 0x3B4/0x3B5, and graphics register 6 at 0 opens the window at 0xA0000
// for 128 KiB.
void Vga::reset() {
  state_ = VgaState{};
  decodeChanged();
}

bool Vga::colourAddresses() const {
  return (state_.miscOutput & kMiscColourAddresses) != 0;
}

IoDevice* Vga::decodeIo(uint16_t port) {
  // Tested before the colour range, which contains these two ports: the extension registers have
  // to answer in mono addressing too, when the rest of 0x3D0-0x3DF is not decoded.
  if (port == kExtensionIndex || port == kExtensionData) return this;
  if (port >= 0x3C0 && port <= 0x3CF) return this;
  if (inColour(port)) return colourAddresses() ? this : nullptr;
  if (inMono(port)) return colourAddresses() ? nullptr : this;
  return nullptr;
}

MemoryDevice* Vga::decodeMemory(uint64_t address) {
  return address >= windowBase() && address < windowBase() + windowSize() ? this : nullptr;
}

MemoryDevice* Vga::decodeMemorySpan(uint64_t address, DecodeSpan& span) {
  // The span takes the last address inside the window, not the one after it: a base of 0xB8000 and
  // a size of 0x8000 give 0xBFFFF.
  return span.claims(address, windowBase(), windowBase() + windowSize() - 1) ? this : nullptr;
}

uint8_t Vga::readByte(uint16_t port) {
  // The CRT controller and input status 1 move with miscellaneous output bit 0, so they cannot be
  // case labels. They are compared after the switch, as 0x3D0 + 4 = 0x3D4 in colour or 0x3B0 + 4 =
  // 0x3B4 in mono.
  const uint16_t group = colourAddresses() ? 0x3D0 : 0x3B0;
  switch (port) {
    case kAttributeWrite:
      return state_.attributeIndex;
    case kAttributeRead:
      return readAttribute();
    case kMiscWriteStatus0:
      return 0x00;
    case kSequencerIndex:
      return state_.sequencerIndex;
    case kSequencerData:
      // Index ports store whatever byte is written, so the range is checked here at the data port:
      // an index past the last register reads 0xFF, and a write through it is dropped.
      return state_.sequencerIndex < VgaState::kSequencerCount ? state_.sequencer[state_.sequencerIndex] : 0xFF;
    case kDacPixelMask:
      return state_.dacPixelMask;
    case kDacReadIndex:
      // Tells which index port was written last: 3 after the read index, 0 after the write index.
      return state_.dacLastIndexWasRead ? 0x03 : 0x00;
    case kDacWriteIndex:
      return state_.dacWriteIndex;
    case kDacData:
      return readDacData();
    case kFeatureRead:
      return state_.featureControl;
    case kMiscRead:
      return state_.miscOutput;
    case kGraphicsIndex:
      return state_.graphicsIndex;
    case kGraphicsData:
      return state_.graphicsIndex < VgaState::kGraphicsCount ? state_.graphics[state_.graphicsIndex] : 0xFF;
    case kExtensionIndex:
      return state_.extensionIndex;
    case kExtensionData:
      return state_.extension[state_.extensionIndex];
    default:
      break;
  }
  if (port == group + kCrtcIndexOffset) return state_.crtcIndex;
  if (port == group + kCrtcDataOffset) {
    return state_.crtcIndex < VgaState::kCrtcCount ? state_.crtc[state_.crtcIndex] : 0xFF;
  }
  if (port == group + kStatus1Offset) {
    // Writes to 0x3C0 alternate between index and data, and no port reports which comes next. This
    // read gives software a known starting point; reading 0x3C0 or 0x3C1 leaves the flip-flop
    // alone.
    state_.attributeFlipFlopData = false;
    return 0x00;
  }
  return 0xFF;
}

void Vga::writeByte(uint16_t port, uint8_t value) {
  const uint16_t group = colourAddresses() ? 0x3D0 : 0x3B0;
  switch (port) {
    case kAttributeWrite:
      writeAttribute(value);
      return;
    case kMiscWriteStatus0:
      // Bit 0 moves the CRT controller's ports between 0x3Bx and 0x3Dx.
      if (value != state_.miscOutput) decodeChanged();
      state_.miscOutput = value;
      return;
    case kSequencerIndex:
      state_.sequencerIndex = value;
      return;
    case kSequencerData:
      if (state_.sequencerIndex < VgaState::kSequencerCount) state_.sequencer[state_.sequencerIndex] = value;
      return;
    case kDacPixelMask:
      state_.dacPixelMask = value;
      return;
    case kDacReadIndex:
      state_.dacReadIndex = value;
      // A new index restarts at the first component, so a triple left half read does not shift the
      // ones that follow. The write side has its own index and component and is not disturbed.
      state_.dacReadComponent = 0;
      state_.dacLastIndexWasRead = true;
      return;
    case kDacWriteIndex:
      state_.dacWriteIndex = value;
      state_.dacWriteComponent = 0;
      state_.dacLastIndexWasRead = false;
      return;
    case kDacData:
      writeDacData(value);
      return;
    case kGraphicsIndex:
      state_.graphicsIndex = value;
      return;
    case kGraphicsData:
      if (state_.graphicsIndex < VgaState::kGraphicsCount) {
        // The miscellaneous register (6) places the memory window.
        if (state_.graphicsIndex == kGcMiscellaneous && value != state_.graphics[kGcMiscellaneous]) decodeChanged();
        state_.graphics[state_.graphicsIndex] = value;
      }
      return;
    case kExtensionIndex:
      state_.extensionIndex = value;
      return;
    case kExtensionData:
      state_.extension[state_.extensionIndex] = value;
      return;
    default:
      break;
  }
  if (port == group + kCrtcIndexOffset) {
    state_.crtcIndex = value;
  } else if (port == group + kCrtcDataOffset) {
    writeCrtc(value);
  } else if (port == group + kStatus1Offset) {
    // The port that reads as input status 1 takes feature control on a write; the value reads back
    // at 0x3CA.
    state_.featureControl = value;
  }
}

void Vga::writeCrtc(uint8_t value) {
  const uint8_t index = state_.crtcIndex;
  if (index >= VgaState::kCrtcCount) return;
  // Register 0x11 lies outside the protected range 0-7, so software can always clear its bit 7 and
  // lift the protection.
  const bool protectedRegister = (state_.crtc[kCrtcVerticalRetraceEnd] & kCrtcProtect) != 0 && index <= kCrtcOverflow;
  if (!protectedRegister) {
    state_.crtc[index] = value;
  } else if (index == kCrtcOverflow) {
    // Only the line-compare bit gets through: with 0xE3 held, writing 0x10 leaves 0xF3, and
    // writing 0x00 leaves 0xE3.
    state_.crtc[index] =
        static_cast<uint8_t>((state_.crtc[index] & ~kOverflowLineCompare) | (value & kOverflowLineCompare));
  }
}

uint8_t Vga::readAttribute() {
  const uint8_t index = state_.attributeIndex & kAttributeIndexMask;
  return index < VgaState::kAttributeCount ? state_.attribute[index] : 0xFF;
}

// The first write after an input status 1 read is the index, the second the data for it. Writing
// 0x21 and then 0x05 stores 5 in register 1 and leaves 0x21 as the index.
void Vga::writeAttribute(uint8_t value) {
  if (!state_.attributeFlipFlopData) {
    state_.attributeIndex = value & (kAttributeIndexMask | kAttributePaletteSource);
  } else {
    const uint8_t index = state_.attributeIndex & kAttributeIndexMask;
    if (index < VgaState::kAttributeCount) state_.attribute[index] = value;
  }
  // Flips even when the index names no register and the data was dropped; otherwise the next index
  // byte would be taken as data.
  state_.attributeFlipFlopData = !state_.attributeFlipFlopData;
}

// Each read has a side effect: it steps through the three components of an entry, and after the
// third moves on to the next entry.
uint8_t Vga::readDacData() {
  const uint8_t level = state_.dac[state_.dacReadIndex][state_.dacReadComponent];
  if (++state_.dacReadComponent == 3) {
    state_.dacReadComponent = 0;
    ++state_.dacReadIndex;
  }
  return level;
}

void Vga::writeDacData(uint8_t value) {
  // Each component is stored at once, without waiting for the full triple, and cut to six bits.
  // From write index 5, the bytes 0xFF, 0x10, 0x00 leave 0x3F, 0x10, 0x00 in entry 5 and the index
  // at 6.
  state_.dac[state_.dacWriteIndex][state_.dacWriteComponent] = value & kDacLevelMask;
  if (++state_.dacWriteComponent == 3) {
    state_.dacWriteComponent = 0;
    ++state_.dacWriteIndex;
  }
}

}  // namespace tvx::sim
