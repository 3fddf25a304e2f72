// The cost model's figures, each with the reasoning behind it. They describe
// a two-socket server of this class: the ASIC sits behind the platform
// controller's root port 0:1C.2, legacy devices on its LPC/eSPI bus, and
// the boot flash on its SPI controller. The processor runs uncached (PEI
// before memory), so every access below is one bus transaction that the
// processor waits for, unless it is a posted write.
#include "sim/machine/CostModel.h"

namespace tvx::sim {

namespace {

struct Figure {
  CostClass path;
  const char* name;
  const char* readKey;
  const char* writeKey;
  uint32_t readNs;
  uint32_t writeNs;
};

constexpr Figure kFigures[kCostClassCount] = {
    // IN and OUT are non-posted: the processor waits for each to complete.
    // An LPC I/O cycle is about 13 clocks of the 33 MHz bus (start, cycle
    // type, four address nibbles, turnaround, sync, two data nibbles,
    // turnaround), 0.4 us on the wire; with the trip through the platform
    // controller and back a port access takes about 1 us, which is why a
    // write to port 0x80 has long served as a 1 us delay. eSPI at 20-66 MHz
    // frames a cycle much the same way. An I/O request to the ASIC's I/O
    // BARs makes the same round trip through the controller's root port.
    {CostClass::PortIo, "port-io", "port_io_read_ns", "port_io_write_ns", 1000, 1000},
    // CONFIG_ADDRESS is a register of the host bridge in the processor's
    // uncore: the access never leaves the processor, but IN and OUT still
    // serialise it, several hundred core cycles.
    {CostClass::ConfigAddress, "cf8", "cf8_address_read_ns", "cf8_address_write_ns", 150, 150},
    // A data access becomes one configuration cycle to the function, for
    // the ASIC through the platform controller and its root port. Reads
    // wait for the completion; configuration writes are non-posted on PCI
    // Express as well, and OUT waits for their completion too.
    {CostClass::ConfigData, "cfc", "cfc_data_read_ns", "cfc_data_write_ns", 1000, 1000},
    // An uncached load from the window is the same non-posted configuration
    // read. An uncached store is posted by the processor: it retires once
    // the uncore has taken it, and the configuration write completes later.
    {CostClass::PciExpressConfig, "pcie-config", "pcie_config_read_ns", "pcie_config_write_ns", 1000, 150},
    // The module executes in place and reads its flash through the SPI
    // controller with the BIOS region cached: a miss fetches a 64-byte line
    // by a quad-output fast read at 50 MHz (8 command, 24 address, 8 dummy
    // and 128 data clocks: 3.4 us), which the 16 dword reads of a sequential
    // scan share. A write to flash is a posted store that the part ignores.
    {CostClass::FlashRead, "flash", "flash_read_ns", "flash_write_ns", 200, 150},
    // The NVRAM window is memory of the ASIC behind the root port: a read
    // is a non-posted memory read that makes the round trip through the
    // platform controller; a write is posted.
    {CostClass::NvramWindow, "nvram-window", "nvram_read_ns", "nvram_write_ns", 1000, 150},
    // Legacy video memory reaches the ASIC's video function through the
    // root port's VGA routing: the same round trip for a read, posted writes.
    {CostClass::LegacyVideo, "legacy-video", "legacy_video_read_ns", "legacy_video_write_ns", 1000, 150},
    // Other registers and BARs behind the root port, and memory nobody
    // claims (the master abort returns all ones after the same round trip).
    {CostClass::DeviceMemory, "device-memory", "device_memory_read_ns", "device_memory_write_ns", 1000, 150},
};

const Figure& figure(CostClass path) {
  return kFigures[static_cast<std::size_t>(path)];
}

}  // namespace

CostModel::CostModel() : ns{} {
  for (const Figure& f : kFigures) ns[static_cast<std::size_t>(f.path)] = {f.readNs, f.writeNs};
}

std::string_view costKey(CostClass path, bool write) {
  return write ? figure(path).writeKey : figure(path).readKey;
}

std::optional<CostFigure> costFigure(std::string_view key) {
  for (const Figure& f : kFigures) {
    if (key == f.readKey) return CostFigure{f.path, false};
    if (key == f.writeKey) return CostFigure{f.path, true};
  }
  return std::nullopt;
}

const char* costClassName(CostClass path) {
  return figure(path).name;
}

}  // namespace tvx::sim
