// The VGA core's memory path: the window graphics register 6 selects, the
// plane routing of the sequencer and graphics controller, the write modes
// with their latches, and the two read modes.
#include "sim/devices/Vga.h"
#include "sim/machine/ByteLanes.h"

namespace tvx::sim {

namespace {

// Sequencer registers.
constexpr unsigned kSeqMapMask = 2;
constexpr unsigned kSeqMemoryMode = 4;
constexpr uint8_t kMemoryModeOddEvenOff = 0x04;
constexpr uint8_t kMemoryModeChain4 = 0x08;
// Graphics controller registers.
constexpr unsigned kGcSetReset = 0;
constexpr unsigned kGcEnableSetReset = 1;
constexpr unsigned kGcColourCompare = 2;
constexpr unsigned kGcDataRotate = 3;
constexpr unsigned kGcReadMap = 4;
constexpr unsigned kGcMode = 5;
constexpr unsigned kGcMisc = 6;
constexpr unsigned kGcColourDontCare = 7;
constexpr unsigned kGcBitMask = 8;
constexpr uint8_t kModeHostOddEven = 0x10;
constexpr uint8_t kModeReadCompare = 0x08;

uint8_t rotateRight(uint8_t value, unsigned count) {
  count &= 7;
  return count == 0 ? value : static_cast<uint8_t>((value >> count) | (value << (8 - count)));
}

// The data rotate register's logical function between data and latch.
uint8_t combine(uint8_t data, uint8_t latch, unsigned function) {
  switch (function & 3) {
    case 1:
      return data & latch;
    case 2:
      return data | latch;
    case 3:
      return data ^ latch;
    default:
      return data;
  }
}

bool bitSet(uint8_t value, unsigned bit) {
  return ((value >> bit) & 1) != 0;
}

}  // namespace

uint64_t Vga::windowBase() const {
  switch ((state_.graphics[kGcMisc] >> 2) & 3) {
    case 2:
      return 0xB0000;
    case 3:
      return 0xB8000;
    default:
      return 0xA0000;
  }
}

uint64_t Vga::windowSize() const {
  switch ((state_.graphics[kGcMisc] >> 2) & 3) {
    case 0:
      return 0x20000;
    case 1:
      return 0x10000;
    default:
      return 0x8000;
  }
}

PagedImage::ByteRef Vga::planeByte(unsigned plane, uint32_t address) {
  return state_.planes[plane * VgaState::kPlaneSize + (address % VgaState::kPlaneSize)];
}

uint64_t Vga::memRead(uint64_t address, unsigned size) {
  return assembleBytes(size, 8, [&](unsigned i) {
    const uint64_t at = address + i;
    return decodeMemory(at) != nullptr ? readMemory(static_cast<uint32_t>(at - windowBase())) : uint8_t{0xFF};
  });
}

void Vga::memWrite(uint64_t address, unsigned size, uint64_t value) {
  splitBytes(size, 8, value, [&](unsigned i, uint8_t byte) {
    const uint64_t at = address + i;
    if (decodeMemory(at) != nullptr) writeMemory(static_cast<uint32_t>(at - windowBase()), byte);
  });
}

bool Vga::memWriteBlock(uint64_t address, std::span<const uint8_t> in) {
  const uint64_t base = windowBase();
  const uint64_t end = base + windowSize();
  for (std::size_t i = 0; i < in.size(); ++i) {
    const uint64_t at = address + i;
    if (at >= base && at < end) writeMemory(static_cast<uint32_t>(at - base), in[i]);
  }
  return true;
}

uint8_t Vga::readMemory(uint32_t offset) {
  const uint8_t memoryMode = state_.sequencer[kSeqMemoryMode];
  const uint8_t mode = state_.graphics[kGcMode];
  uint32_t address = offset;
  unsigned plane = state_.graphics[kGcReadMap] & 3;
  if ((memoryMode & kMemoryModeChain4) != 0) {
    address = offset & ~uint32_t{3};
    plane = offset & 3;
  } else if ((mode & kModeHostOddEven) != 0) {
    address = offset & ~uint32_t{1};
    plane = (plane & 2) | (offset & 1);
  }
  for (unsigned p = 0; p < VgaState::kPlaneCount; ++p) state_.latches[p] = planeByte(p, address);
  if ((mode & kModeReadCompare) == 0) return state_.latches[plane];

  // Read mode 1: a bit is set where every plane the don't-care register
  // includes matches its colour-compare bit.
  uint8_t result = 0xFF;
  for (unsigned p = 0; p < VgaState::kPlaneCount; ++p) {
    if (!bitSet(state_.graphics[kGcColourDontCare], p)) continue;
    const uint8_t expected = bitSet(state_.graphics[kGcColourCompare], p) ? 0xFF : 0x00;
    result &= static_cast<uint8_t>(~(state_.latches[p] ^ expected));
  }
  return result;
}

void Vga::writeMemory(uint32_t offset, uint8_t value) {
  const uint8_t memoryMode = state_.sequencer[kSeqMemoryMode];
  uint8_t planes = state_.sequencer[kSeqMapMask] & 0x0F;
  uint32_t address = offset;
  if ((memoryMode & kMemoryModeChain4) != 0) {
    address = offset & ~uint32_t{3};
    planes &= static_cast<uint8_t>(1u << (offset & 3));
  } else if ((memoryMode & kMemoryModeOddEvenOff) == 0) {
    address = offset & ~uint32_t{1};
    planes &= (offset & 1) != 0 ? 0x0A : 0x05;
  }

  const uint8_t* gc = state_.graphics.data();
  const unsigned function = gc[kGcDataRotate] >> 3;
  const uint8_t rotated = rotateRight(value, gc[kGcDataRotate]);
  for (unsigned p = 0; p < VgaState::kPlaneCount; ++p) {
    if (!bitSet(planes, p)) continue;
    const uint8_t latch = state_.latches[p];
    const uint8_t setReset = bitSet(gc[kGcSetReset], p) ? 0xFF : 0x00;
    uint8_t bitMask = gc[kGcBitMask];
    uint8_t data = 0;
    switch (gc[kGcMode] & 3) {
      case 0:
        data = combine(bitSet(gc[kGcEnableSetReset], p) ? setReset : rotated, latch, function);
        break;
      case 1:
        data = latch;
        bitMask = 0xFF;
        break;
      case 2:
        data = combine(bitSet(value, p) ? 0xFF : 0x00, latch, function);
        break;
      default:
        data = combine(setReset, latch, function);
        bitMask &= rotated;
        break;
    }
    planeByte(p, address) = static_cast<uint8_t>((data & bitMask) | (latch & ~bitMask));
  }
}

}  // namespace tvx::sim
