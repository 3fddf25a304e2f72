// Type 1 header registers and the bridge's forwarding decisions.
#include "sim/devices/RootPort.h"
#include "sim/machine/ByteLanes.h"

namespace tvx::sim {

namespace {

// Keeps the bridge's configuration bytes and derives each forwarding answer from them on the spot,
// so no decoded window can go stale. Configuration accesses are split into bytes, which pass
// through readByte and writeByte where the fixed registers are handled. The forwarding methods
// read the stored bytes through read16, test the command bit first, then the windows, then the VGA
// ranges.
constexpr uint16_t kHeaderType = 0x0E;
constexpr uint8_t kHeaderTypeBridge = 0x01;
constexpr uint16_t kCommandIoEnable = 0x1;
constexpr uint16_t kCommandMemoryEnable = 0x2;

constexpr uint16_t kHeaderEnd = 0x40;

bool inVgaIo(uint16_t port, DecodeSpan& span) {
  // Ports 0x3BC-0x3BF lie between the two ranges and are not claimed.
  return span.claims(port, 0x3B0, 0x3BB) || span.claims(port, 0x3C0, 0x3DF);
}
bool inVgaMemory(uint64_t address, DecodeSpan& span) {
  return span.claims(address, 0xA0000, 0xBFFFF);
}

}  // namespace

RootPort::RootPort(const RootPortLayout& hardware, uint8_t secondaryWiredNumber)
    : hardware_(hardware), secondary_(secondaryWiredNumber) {
  reset();
}

void RootPort::reset() {
  config_.fill(0);
  // Lowest byte first: 0x00020100 gives primary bus 0, secondary 1 and subordinate 2.
  for (unsigned i = 0; i < 4; ++i) config_[kBusNumbers + i] = static_cast<uint8_t>(hardware_.busNumbers >> (8 * i));
  decodeChanged();
}

uint8_t RootPort::readByte(uint16_t reg) const {
  if (reg >= kPciConfigSize) return 0xFF;
  if (reg < 4) return static_cast<uint8_t>(kIdentifier >> (8 * reg));
  if (reg == kHeaderType) return kHeaderTypeBridge;
  return config_[reg];
}

void RootPort::writeByte(uint16_t reg, uint8_t value) {
  if (reg >= kPciConfigSize || reg < 4 || reg == kHeaderType) return;
  if (reg < kHeaderEnd) decodeChanged();
  switch (reg) {
    // I/O base/limit: 16-bit addressing, only address bits 15-12 are kept.
    case kIoBase:
    case kIoLimit:
    // Memory and prefetchable base/limit: bits 3-0 of the low byte read 0.
    case kMemoryBase:
    case kMemoryLimit:
    case kPrefetchableBase:
    case kPrefetchableLimit:
      // Only the low byte of a memory register is masked; its high byte is a separate register
      // number and takes the default case. An I/O register is one byte, so 0x2F is kept as 0x20.
      config_[reg] = value & 0xF0;
      return;
    default:
      config_[reg] = value;
  }
}

uint16_t RootPort::read16(uint16_t reg) const {
  // Reads the array directly, so the identifier and header type, which readByte supplies, would
  // come out as 0 here.
  return static_cast<uint16_t>(config_[reg] | (config_[reg + 1] << 8));
}

uint32_t RootPort::configRead(uint16_t reg, unsigned size) {
  return static_cast<uint32_t>(
      assembleBytes(size, 4, [&](unsigned i) { return readByte(static_cast<uint16_t>(reg + i)); }));
}

void RootPort::configWrite(uint16_t reg, unsigned size, uint32_t value) {
  // Going byte by byte lets a 4-byte write at 0x0C update its neighbours while the header type at
  // 0x0E keeps its value.
  splitBytes(size, 4, value, [&](unsigned i, uint8_t byte) { writeByte(static_cast<uint16_t>(reg + i), byte); });
}

uint8_t RootPort::secondaryBusNumber() const {
  return config_[kBusNumbers + 1];
}
uint8_t RootPort::subordinateBusNumber() const {
  return config_[kBusNumbers + 2];
}

bool RootPort::forwardsIo(uint16_t port) const {
  DecodeSpan span;
  return forwardsIoSpan(port, span);
}

bool RootPort::forwardsIoSpan(uint16_t port, DecodeSpan& span) const {
  if ((read16(kCommand) & kCommandIoEnable) == 0) return false;
  const uint32_t base = uint32_t{config_[kIoBase]} << 8;
  // The low 12 bits are filled in to make the limit inclusive: base 0x20 and limit 0x30 cover
  // ports 0x2000-0x3FFF.
  const uint32_t limit = (uint32_t{config_[kIoLimit]} << 8) | 0xFFF;
  if (span.claims(port, base, limit)) return true;
  return (read16(kBridgeControl) & kBridgeControlVgaEnable) != 0 && inVgaIo(port, span);
}

bool RootPort::inMemoryWindow(uint16_t baseReg, uint16_t limitReg, uint64_t address, DecodeSpan& span) const {
  const uint64_t base = uint64_t{read16(baseReg)} << 16;
  // Windows end on a 1 MiB boundary: base 0x9000 and limit 0x9010 cover 0x90000000-0x901FFFFF.
  const uint64_t limit = (uint64_t{read16(limitReg)} << 16) | 0xFFFFF;
  return span.claims(address, base, limit);
}

bool RootPort::forwardsMemory(uint64_t address) const {
  DecodeSpan span;
  return forwardsMemorySpan(address, span);
}

bool RootPort::forwardsMemorySpan(uint64_t address, DecodeSpan& span) const {
  if ((read16(kCommand) & kCommandMemoryEnable) == 0) return false;
  if (inMemoryWindow(kMemoryBase, kMemoryLimit, address, span)) return true;
  if (inMemoryWindow(kPrefetchableBase, kPrefetchableLimit, address, span)) return true;
  return (read16(kBridgeControl) & kBridgeControlVgaEnable) != 0 && inVgaMemory(address, span);
}

}  // namespace tvx::sim
