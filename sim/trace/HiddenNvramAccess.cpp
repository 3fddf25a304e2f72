// Finding the NVRAM bytes an access reaches, path by path.
#include "sim/trace/HiddenNvramAccess.h"

#include <optional>

#include "sim/devices/ConfigPort.h"
#include "sim/devices/HostBridge.h"
#include "sim/devices/Nvram.h"
#include "sim/devices/PciExpressWindow.h"

namespace tvx::sim {

namespace {

constexpr uint64_t kHiddenFirst = 0x10000;
constexpr uint64_t kHiddenEnd = 0x14000;
// Function 0's paged registers: its configuration window (from 0x800)
// offsets 0x80-0x9F.
constexpr uint16_t kFn0Window = 0x800;
constexpr uint32_t kConfigEnable = 0x80000000;

bool hidden(uint64_t first, uint64_t length) {
  return first < kHiddenEnd && first + length > kHiddenFirst;
}

// The paged data registers a `size`-byte access at `reg` covers, as NVRAM
// bytes of `page`.
bool pagedHidden(unsigned reg, unsigned size, uint16_t page) {
  for (unsigned i = 0; i < size; ++i) {
    if (const auto byte = NvramPaging::byteOf(reg + i, page); byte && hidden(*byte, 1)) return true;
  }
  return false;
}

bool fn0ConfigHidden(Server& server, uint8_t bus, uint8_t device, uint8_t function, uint16_t reg, unsigned size) {
  if (reg < kFn0Window || server.pci().route(bus, device, function) != server.asic().function(0)) return false;
  return pagedHidden(reg - kFn0Window, size, server.fn0NvramPage());
}

}  // namespace

bool reachesHiddenNvram(Server& server, const Access& access) {
  if (access.target == nullptr) return false;
  switch (access.target->path) {
    case CostClass::NvramWindow:
      return hidden(access.address - access.target->base, access.size);
    case CostClass::ConfigData: {
      const uint32_t address = server.hostBridge().configAddress();
      if ((address & kConfigEnable) == 0) return false;
      const auto reg = static_cast<uint16_t>((address & 0xFC) | (access.address - HostBridge::kConfigDataPort));
      return fn0ConfigHidden(server, static_cast<uint8_t>(address >> 16), (address >> 11) & 0x1F, (address >> 8) & 0x7,
                             reg, access.size);
    }
    case CostClass::PciExpressConfig: {
      const PciAddress at = PciExpressWindow::decompose(access.address);
      return fn0ConfigHidden(server, at.bus, at.device, at.function, at.reg, access.size);
    }
    default:
      break;
  }
  // The configuration port: its data port while logical device 0x0B is
  // selected (a 16-bit write to the index port carries the data byte too).
  if (access.target->name != "config-port") return false;
  const ConfigPort& port = server.configPort();
  if (port.selectedDevice() != ConfigPort::kNvramDevice) return false;
  std::optional<uint8_t> reg;
  if (access.address == ConfigPort::kDataPort) reg = port.index();
  if (access.address == ConfigPort::kIndexPort && access.size >= 2 && access.kind == AccessKind::IoWrite) {
    reg = static_cast<uint8_t>(access.value);
  }
  return reg && pagedHidden(*reg, 1, server.configPortNvramPage());
}

}  // namespace tvx::sim
