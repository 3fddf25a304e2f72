// The LPC bridge's configuration space and its decoding of legacy ranges.
#include "sim/devices/LpcBridge.h"

#include "sim/machine/ByteLanes.h"

namespace tvx::sim {

namespace {

constexpr uint16_t kClassRevision = 0x08;
// Read from the low byte up: revision 0x10, programming interface 0x00, subclass 0x01 (ISA
// bridge), base class 0x06 (bridge).
constexpr uint32_t kIsaBridgeClass = 0x06010010;
constexpr uint16_t kHeaderType = 0x0E;
constexpr uint8_t kMultiFunction = 0x80;

// Writable bits of the decode registers 0x80-0x93, byte by byte.
constexpr uint8_t kWritable[] = {
    0x77, 0x13,              // 0x80 I/O decode
    0x0F, 0x3F,              // 0x82 enables
    0xFD, 0xFF, 0xFC, 0x00,  // 0x84 generic range 1
    0xFD, 0xFF, 0xFC, 0x00, 0xFD, 0xFF, 0xFC, 0x00, 0xFD, 0xFF, 0xFC, 0x00,
};
constexpr uint16_t kDecodeFirst = LpcBridge::kIoDecode;
// The table has one byte per register, so its 20 entries end the masked range at 0x93. Adding an
// entry extends the range by itself.
constexpr uint16_t kDecodeLast = kDecodeFirst + sizeof kWritable - 1;

constexpr uint16_t kComBases[8] = {0x3F8, 0x2F8, 0x220, 0x228, 0x238, 0x2E8, 0x338, 0x3E8};
constexpr uint16_t kParallelBases[3] = {0x378, 0x278, 0x3BC};

// The sum is computed as int, so a range ending at the top of the port space does not wrap.
bool inside(uint16_t port, uint16_t first, uint16_t count) {
  return port >= first && port < first + count;
}

}  // namespace

LpcBridge::LpcBridge() {
  reset();
}

// The identifier, class and header type are produced by readByte rather than stored, so zeroing
// config_ does not lose them. With every enable bit 0, decodes then claims no port.
void LpcBridge::reset() {
  config_.fill(0);
}

uint8_t LpcBridge::readByte(uint16_t reg) const {
  if (reg < 4) return static_cast<uint8_t>(kIdentifier >> (8 * reg));
  if (reg >= kClassRevision && reg < kClassRevision + 4)
    return static_cast<uint8_t>(kIsaBridgeClass >> (8 * (reg - kClassRevision)));
  if (reg == kHeaderType) return kMultiFunction;
  return config_[reg];
}

// Masking happens here, at the write, so the decode helpers can use config_ as it stands.
// Registers outside the fixed ones and the decode range keep the whole byte.
void LpcBridge::writeByte(uint16_t reg, uint8_t value) {
  if (reg < 4 || (reg >= kClassRevision && reg < kClassRevision + 4) || reg == kHeaderType) return;
  if (reg >= kDecodeFirst && reg <= kDecodeLast) value &= kWritable[reg - kDecodeFirst];
  config_[reg] = value;
}

uint32_t LpcBridge::configRead(uint16_t reg, unsigned size) {
  return static_cast<uint32_t>(
      assembleBytes(size, 4, [&](unsigned i) { return readByte(static_cast<uint16_t>(reg + i)); }));
}

void LpcBridge::configWrite(uint16_t reg, unsigned size, uint32_t value) {
  splitBytes(size, 4, value, [&](unsigned i, uint8_t byte) { writeByte(static_cast<uint16_t>(reg + i), byte); });
}

// Goes straight to config_, bypassing the fixed values readByte supplies, so it suits only stored
// registers such as the decode ones.
uint32_t LpcBridge::read32(uint16_t reg) const {
  return static_cast<uint32_t>(assembleBytes(4, 4, [&](unsigned i) { return config_[reg + i]; }));
}

uint16_t LpcBridge::ioDecode() const {
  return static_cast<uint16_t>(read32(kIoDecode));
}
// read32 fetches 0x82-0x85 and the cast keeps the low two bytes, leaving out the start of generic
// range 1.
uint16_t LpcBridge::ioEnables() const {
  return static_cast<uint16_t>(read32(kIoEnables));
}
uint32_t LpcBridge::genericRange(unsigned index) const {
  return read32(static_cast<uint16_t>(kGenericRange1 + 4 * index));
}

// Works from the current registers on each call and caches nothing, so a configuration write takes
// effect at the next lookup. The ranges may overlap; the first match is enough.
bool LpcBridge::decodes(uint16_t port) const {
  const uint16_t decode = ioDecode();
  const uint16_t enables = ioEnables();
  if ((enables & 0x1) != 0 && inside(port, kComBases[decode & 0x7], 8)) return true;
  // The second serial port's select is in bits 6-4: decode 0x0010 puts it at 0x2F8 while the first
  // stays at 0x3F8.
  if ((enables & 0x2) != 0 && inside(port, kComBases[(decode >> 4) & 0x7], 8)) return true;
  if ((enables & 0x4) != 0) {
    const unsigned select = (decode >> 8) & 0x3;
    // Select 3 is reserved and decodes nothing; the ECP registers sit 0x400 above.
    const uint16_t count = select == 2 ? 3 : 8;
    if (select < 3 &&
        (inside(port, kParallelBases[select], count) || inside(port, kParallelBases[select] + 0x400, count)))
      return true;
  }
  if ((enables & 0x8) != 0) {
    const uint16_t floppy = (decode & 0x1000) != 0 ? 0x370 : 0x3F0;
    // Offset 6 is left out: on a PC, 0x3F6 and 0x376 belong to the IDE controller's control block.
    if (inside(port, floppy, 6) || port == floppy + 7) return true;
  }
  for (unsigned i = 0; i < kGenericRanges; ++i) {
    const uint32_t range = genericRange(i);
    if ((range & 0x1) == 0) continue;
    // Bits 23-18 of the range name address bits to ignore, and the low two are always ignored, so
    // a range covers at least four ports. Range 0x000C0A01 gives ignored = 0x000F and matches
    // 0x0A00-0x0A0F.
    const uint16_t ignored = static_cast<uint16_t>(((range >> 16) & 0xFC) | 0x3);
    // The base is stripped of the same bits as the port; otherwise a base with an ignored bit set
    // could never match. The 0xFFFC mask also removes the enable bit.
    if ((port & ~ignored) == (range & 0xFFFC & ~ignored)) return true;
  }
  return false;
}

}  // namespace tvx::sim
