// CONFIG_ADDRESS / CONFIG_DATA.
#include "sim/devices/HostBridge.h"
#include "sim/machine/ByteLanes.h"

namespace tvx::sim {

namespace {
// Bits 30-24 and 1-0 of CONFIG_ADDRESS are reserved and read 0.
constexpr uint32_t kConfigAddressWritable = 0x80FFFFFC;

uint32_t allOnes32(unsigned size) {
  return static_cast<uint32_t>(allOnes(size));
}
}  // namespace

HostBridge::HostBridge(PciHierarchy& pci) : pci_(pci) {
  reset();
}

void HostBridge::reset() {
  configAddress_ = 0;
}

// The cast drops the enable bit: 0x8000FA40 gives key 0x00FA, which is bus 0, device 31, function
// 2.
uint16_t HostBridge::functionKey() const {
  // Bits 23-8: bus, device and function, as the hierarchy keys them.
  return static_cast<uint16_t>(configAddress_ >> 8);
}

// With register dword 0x40 selected, port 0xCFE reaches register 0x42.
uint16_t HostBridge::registerOf(uint16_t port) const {
  return static_cast<uint16_t>((configAddress_ & 0xFC) | (port - kConfigDataPort));
}

// Callers pass ports from 0xCFC up, so room is 4 at 0xCFC and 1 at 0xCFF.
unsigned HostBridge::fit(uint16_t port, unsigned size) {
  const unsigned room = kLastPort + 1u - port;
  return size < room ? size : room;
}

uint32_t HostBridge::ioRead(uint16_t port, unsigned size) {
  if (size > 4) size = 4;
  // The starting port alone decides: an access that begins below 0xCFC never reaches the data
  // window, even if its last bytes would overlap it.
  if (port < kConfigDataPort) return port == kConfigAddressPort && size == 4 ? configAddress_ : allOnes32(size);
  const unsigned inside = fit(port, size);
  if ((configAddress_ & kEnable) == 0 || inside == 0) return allOnes32(size);
  if (inside == 3) {
    // Three bytes left in the window (0xCFD, size 4): one cycle per byte.
    uint32_t value = allOnes32(size);
    // Starting from all ones leaves the byte past 0xCFF as 0xFF; each pass replaces just its own
    // byte lane.
    for (unsigned i = 0; i < inside; ++i) {
      const auto byte =
          pci_.configReadAt(PciConfigMechanism::Cf8, functionKey(), registerOf(static_cast<uint16_t>(port + i)), 1);
      value = (value & ~(uint32_t{0xFF} << (8 * i))) | (byte << (8 * i));
    }
    return value;
  }
  const uint32_t value = pci_.configReadAt(PciConfigMechanism::Cf8, functionKey(), registerOf(port), inside);
  // Fills the bytes beyond the window with ones: a 4-byte read at 0xCFE that finds 0x1234 returns
  // 0xFFFF1234.
  return (value & allOnes32(inside)) | (allOnes32(size) & ~allOnes32(inside));
}

void HostBridge::ioWrite(uint16_t port, unsigned size, uint32_t value) {
  if (size > 4) size = 4;
  if (port < kConfigDataPort) {
    // Reserved bits are dropped when stored, so writing 0x8000FA43 reads back as 0x8000FA40.
    if (port == kConfigAddressPort && size == 4) configAddress_ = value & kConfigAddressWritable;
    return;
  }
  const unsigned inside = fit(port, size);
  if ((configAddress_ & kEnable) == 0 || inside == 0) return;
  // Split as in ioRead, so no configuration cycle is three bytes wide; value's lowest byte goes to
  // the lowest register.
  if (inside == 3) {
    for (unsigned i = 0; i < inside; ++i) {
      pci_.configWriteAt(PciConfigMechanism::Cf8, functionKey(), registerOf(static_cast<uint16_t>(port + i)), 1,
                         (value >> (8 * i)) & 0xFF);
    }
    return;
  }
  pci_.configWriteAt(PciConfigMechanism::Cf8, functionKey(), registerOf(port), inside, value & allOnes32(inside));
}

}  // namespace tvx::sim
