// What each access costs on a real server of this class: one figure per path
// an access takes and direction, in nanoseconds. The machine advances its
// virtual clock by the figure of every access, so time passes while the
// processor polls, as it does on hardware. The figures and their reasoning
// are in CostModel.cpp; a scenario overrides any of them in its [cost] table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tvx::sim {

// The path an access takes to what answers it.
enum class CostClass : uint8_t {
  PortIo,            // port I/O over the platform controller: LPC/eSPI devices and the ASIC's I/O BARs
  ConfigAddress,     // 0xCF8-0xCFB, CONFIG_ADDRESS in the host bridge
  ConfigData,        // 0xCFC-0xCFF, one configuration cycle each
  PciExpressConfig,  // the memory-mapped configuration window
  FlashRead,         // SPI flash, executed in place
  NvramWindow,       // the ASIC's linear NVRAM window (function 2, BAR 5)
  LegacyVideo,       // legacy video memory 0xA0000-0xBFFFF
  DeviceMemory,      // any other memory-mapped register or BAR
};
inline constexpr std::size_t kCostClassCount = 8;

struct CostModel {
  // ns[class][0] a read, ns[class][1] a write.
  std::array<std::array<uint32_t, 2>, kCostClassCount> ns;

  // The figures documented in CostModel.cpp.
  CostModel();

  // One access of `size` bytes (1 to 8).
  uint32_t access(CostClass path, bool write) const { return ns[static_cast<std::size_t>(path)][write ? 1 : 0]; }
  // A block copy of `length` bytes between memory on `path` and an ordinary
  // buffer: CopyMem on uncached memory moves a dword per transfer.
  uint64_t block(CostClass path, bool write, uint64_t length) const {
    return (length + 3) / 4 * uint64_t{access(path, write)};
  }
};

// The [cost] key of a figure ("port_io_read_ns", ...), and back.
std::string_view costKey(CostClass path, bool write);
struct CostFigure {
  CostClass path;
  bool write;
};
std::optional<CostFigure> costFigure(std::string_view key);
// The short name of a path as the trace and reports show it ("port-io", ...).
const char* costClassName(CostClass path);

}  // namespace tvx::sim
