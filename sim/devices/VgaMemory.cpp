// The VGA core's memory path: the window graphics register 6 selects, the
// plane routing of the sequencer and graphics controller, the write modes
// with their latches, and the two read modes.
#include <algorithm>
#include <array>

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

template <typename Run>
void Vga::forEachRun(uint64_t address, std::size_t size, Run&& run) const {
  const uint64_t base = windowBase();
  const uint64_t first = std::max(address, base);
  const uint64_t last = std::min(address + size, base + windowSize());
  for (uint64_t at = first; at < last;) {
    const uint32_t offset = static_cast<uint32_t>(at - base);
    const uint32_t count = std::min<uint32_t>(static_cast<uint32_t>(last - at), kRunSpan - offset % kRunSpan);
    run(offset, static_cast<std::size_t>(at - address), count);
    at += count;
  }
}

bool Vga::memWriteBlock(uint64_t address, std::span<const uint8_t> in) {
  // Only the part inside the window is decoded; the rest reaches nothing.
  forEachRun(address, in.size(),
             [&](uint32_t offset, std::size_t index, uint32_t count) { writeRun(offset, in.subspan(index, count)); });
  return true;
}

void Vga::writeRun(uint32_t offset, std::span<const uint8_t> bytes) {
  // The registers and latches stay as they are for the whole run, no byte
  // written depends on what a plane held, and within one plane every byte
  // of the run has its own address, which grows with the offset. So each
  // plane's part of the run is read into one buffer, edited there and
  // stored with one write, as one write after another would leave it.
  const uint32_t runBase = offset - offset % kRunSpan;
  const uint32_t low = routeWrite(offset).address - runBase;
  const uint32_t high = routeWrite(offset + static_cast<uint32_t>(bytes.size()) - 1).address - runBase + 1;
  // Which offsets reach a plane: all of them, every second (odd/even) or
  // every fourth (chain 4), as routeWrite routes them.
  const uint8_t memoryMode = state_.sequencer[kSeqMemoryMode];
  const uint32_t step = (memoryMode & kMemoryModeChain4) != 0 ? 4 : (memoryMode & kMemoryModeOddEvenOff) == 0 ? 2 : 1;
  const uint8_t enabled = state_.sequencer[kSeqMapMask] & 0x0F;
  std::array<uint8_t, kRunSpan> buffer;
  for (unsigned p = 0; p < VgaState::kPlaneCount; ++p) {
    if (!bitSet(enabled, p)) continue;
    const uint32_t phase = p & (step - 1);
    const uint32_t first = (phase - offset % step + step) % step;  // the first byte whose offset is in phase
    if (first >= bytes.size()) continue;
    const std::size_t at = p * VgaState::kPlaneSize + (runBase + low) % VgaState::kPlaneSize;
    const std::span<uint8_t> part = std::span(buffer).subspan(low, high - low);
    state_.planes.read(at, part);
    const PlaneWrite write = planeWrite(p);
    for (std::size_t i = first; i < bytes.size(); i += step) {
      const uint32_t address = (offset + static_cast<uint32_t>(i)) & ~(step - 1);
      buffer[address - runBase] = write.keepsTheByte() ? bytes[i] : write(bytes[i]);
    }
    state_.planes.write(at, part);
  }
}

Vga::ReadRoute Vga::routeRead(uint32_t offset) const {
  ReadRoute route{offset, static_cast<unsigned>(state_.graphics[kGcReadMap] & 3)};
  if ((state_.sequencer[kSeqMemoryMode] & kMemoryModeChain4) != 0) {
    route.address = offset & ~uint32_t{3};
    route.plane = offset & 3;
  } else if ((state_.graphics[kGcMode] & kModeHostOddEven) != 0) {
    route.address = offset & ~uint32_t{1};
    route.plane = (route.plane & 2) | (offset & 1);
  }
  return route;
}

uint8_t Vga::readResult(const std::array<uint8_t, VgaState::kPlaneCount>& latches, unsigned plane) const {
  if ((state_.graphics[kGcMode] & kModeReadCompare) == 0) return latches[plane];
  // Read mode 1: a bit is set where every plane the don't-care register
  // includes matches its colour-compare bit.
  uint8_t result = 0xFF;
  for (unsigned p = 0; p < VgaState::kPlaneCount; ++p) {
    if (!bitSet(state_.graphics[kGcColourDontCare], p)) continue;
    const uint8_t expected = bitSet(state_.graphics[kGcColourCompare], p) ? 0xFF : 0x00;
    result &= static_cast<uint8_t>(~(latches[p] ^ expected));
  }
  return result;
}

uint8_t Vga::readMemory(uint32_t offset) {
  const ReadRoute route = routeRead(offset);
  for (unsigned p = 0; p < VgaState::kPlaneCount; ++p) state_.latches[p] = planeByte(p, route.address);
  return readResult(state_.latches, route.plane);
}

bool Vga::memReadBlock(uint64_t address, std::span<uint8_t> out) {
  // Bytes outside the window are not decoded and read as a floating bus.
  std::fill(out.begin(), out.end(), uint8_t{0xFF});
  forEachRun(address, out.size(),
             [&](uint32_t offset, std::size_t index, uint32_t count) { readRun(offset, out.subspan(index, count)); });
  return true;
}

void Vga::readRun(uint32_t offset, std::span<uint8_t> out) {
  // Reads change only the latches, so the four planes' part of the run is
  // read once; each byte loads the latches from its address in turn, and
  // the last byte's stay.
  const uint32_t runBase = offset - offset % kRunSpan;
  const uint32_t low = routeRead(offset).address - runBase;
  const uint32_t high = routeRead(offset + static_cast<uint32_t>(out.size()) - 1).address - runBase + 1;
  std::array<std::array<uint8_t, kRunSpan>, VgaState::kPlaneCount> buffers;
  for (unsigned p = 0; p < VgaState::kPlaneCount; ++p) {
    state_.planes.read(p * VgaState::kPlaneSize + (runBase + low) % VgaState::kPlaneSize,
                       std::span(buffers[p]).subspan(low, high - low));
  }
  std::array<uint8_t, VgaState::kPlaneCount> latches{};
  for (std::size_t i = 0; i < out.size(); ++i) {
    const ReadRoute route = routeRead(offset + static_cast<uint32_t>(i));
    for (unsigned p = 0; p < VgaState::kPlaneCount; ++p) latches[p] = buffers[p][route.address - runBase];
    out[i] = readResult(latches, route.plane);
  }
  state_.latches = latches;
}

Vga::WriteRoute Vga::routeWrite(uint32_t offset) const {
  const uint8_t memoryMode = state_.sequencer[kSeqMemoryMode];
  WriteRoute route{offset, static_cast<uint8_t>(state_.sequencer[kSeqMapMask] & 0x0F)};
  if ((memoryMode & kMemoryModeChain4) != 0) {
    route.address = offset & ~uint32_t{3};
    route.planes &= static_cast<uint8_t>(1u << (offset & 3));
  } else if ((memoryMode & kMemoryModeOddEvenOff) == 0) {
    route.address = offset & ~uint32_t{1};
    route.planes &= (offset & 1) != 0 ? 0x0A : 0x05;
  }
  return route;
}

Vga::PlaneWrite Vga::planeWrite(unsigned p) const {
  const uint8_t* gc = state_.graphics.data();
  PlaneWrite write;
  write.mode = gc[kGcMode] & 3;
  write.function = (gc[kGcDataRotate] >> 3) & 3;
  write.rotate = gc[kGcDataRotate] & 7;
  write.bit = static_cast<uint8_t>(p);
  write.latch = state_.latches[p];
  write.setReset = bitSet(gc[kGcSetReset], p) ? 0xFF : 0x00;
  write.useSetReset = bitSet(gc[kGcEnableSetReset], p);
  write.bitMask = gc[kGcBitMask];
  return write;
}

uint8_t Vga::PlaneWrite::operator()(uint8_t value) const {
  const uint8_t rotated = rotateRight(value, rotate);
  uint8_t mask = bitMask;
  uint8_t data = 0;
  switch (mode) {
    case 0:
      data = combine(useSetReset ? setReset : rotated, latch, function);
      break;
    case 1:
      data = latch;
      mask = 0xFF;
      break;
    case 2:
      data = combine(bitSet(value, bit) ? 0xFF : 0x00, latch, function);
      break;
    default:
      data = combine(setReset, latch, function);
      mask &= rotated;
      break;
  }
  return static_cast<uint8_t>((data & mask) | (latch & ~mask));
}

void Vga::writeMemory(uint32_t offset, uint8_t value) {
  const WriteRoute route = routeWrite(offset);
  for (unsigned p = 0; p < VgaState::kPlaneCount; ++p) {
    if (bitSet(route.planes, p)) planeByte(p, route.address) = planeWrite(p)(value);
  }
}

}  // namespace tvx::sim
