// The names and prices of decoded BARs, re-read after configuration writes.
#include "sim/server/DynamicTargets.h"

#include <string>

#include "sim/devices/PciType0Function.h"

namespace tvx::sim {

namespace {

constexpr unsigned kNvramFunction = 2;
constexpr unsigned kNvramBar = 5;
constexpr uint16_t kRomEnable = 0x1;

// Legacy VGA memory and ports, as a root port with VGA enable forwards them.
constexpr uint64_t kLegacyVideoFirst = 0xA0000;
constexpr uint64_t kLegacyVideoLast = 0xBFFFF;
constexpr uint16_t kLegacyVgaPortFirst = 0x3B0;
constexpr uint16_t kLegacyVgaPortLast = 0x3DF;

}  // namespace

DynamicTargets::DynamicTargets(const AsicLayout& layout, Asic& asic) : layout_(layout), asic_(asic) {}

void DynamicTargets::onConfigCycle(const PciConfigCycle& cycle) {
  // Only the command register, the BARs and the option-ROM BAR move what a
  // function decodes.
  auto touches = [&](uint16_t first, uint16_t end) { return cycle.reg < end && cycle.reg + cycle.size > first; };
  if (cycle.isWrite && (touches(PciType0Function::kCommand, PciType0Function::kCommand + 2) ||
                        touches(PciType0Function::kBar0, PciType0Function::kBar0 + 4 * PciType0Function::kBarCount) ||
                        touches(PciType0Function::kRomBar, PciType0Function::kRomBar + 4))) {
    stale_ = true;
  }
}

void DynamicTargets::refresh() {
  entries_.clear();
  // The legacy ranges first: the console writes video memory all the time.
  entries_.push_back({false, kLegacyVideoFirst, kLegacyVideoLast,
                      intern({"legacy-video", CostClass::LegacyVideo, kLegacyVideoFirst})});
  entries_.push_back({true, kLegacyVgaPortFirst, kLegacyVgaPortLast,
                      intern({"legacy-vga-ports", CostClass::PortIo, kLegacyVgaPortFirst})});
  for (unsigned index = 0; index < kAsicFunctionCount; ++index) {
    PciType0Function* fn = asic_.function(index);
    if (fn == nullptr) continue;
    const AsicFunctionLayout& hardware = layout_.functions[index];
    const uint32_t command = fn->configRead(PciType0Function::kCommand, 2);
    const std::string prefix = "tarvex.fn" + std::to_string(index);
    for (unsigned bar = 0; bar < PciType0Function::kBarCount; ++bar) {
      const BarLayout& shape = hardware.bars[bar];
      if (shape.kind == BarLayout::Kind::None || shape.size == 0) continue;
      const bool io = shape.kind == BarLayout::Kind::Io;
      if ((command & (io ? PciType0Function::kCommandIoEnable : PciType0Function::kCommandMemoryEnable)) == 0) continue;
      const uint32_t value = fn->configRead(static_cast<uint16_t>(PciType0Function::kBar0 + 4 * bar), 4);
      const uint64_t base = value & (io ? ~uint32_t{0x3} : ~uint32_t{0xF});
      const CostClass path = io                                            ? CostClass::PortIo
                             : index == kNvramFunction && bar == kNvramBar ? CostClass::NvramWindow
                                                                           : CostClass::DeviceMemory;
      entries_.push_back(
          {io, base, base + shape.size - 1, intern({prefix + ".bar" + std::to_string(bar), path, base})});
    }
    const uint32_t rom = fn->configRead(PciType0Function::kRomBar, 4);
    if (hardware.romSize != 0 && (rom & kRomEnable) != 0 && (command & PciType0Function::kCommandMemoryEnable) != 0) {
      const uint64_t base = rom & ~uint32_t{0x7FF};
      entries_.push_back(
          {false, base, base + hardware.romSize - 1, intern({prefix + ".rom", CostClass::DeviceMemory, base})});
    }
  }
  stale_ = false;
}

const BusTarget* DynamicTargets::intern(BusTarget target) {
  for (const BusTarget& known : targets_) {
    if (known.base == target.base && known.path == target.path && known.name == target.name) return &known;
  }
  return &targets_.emplace_back(std::move(target));
}

const BusTarget* DynamicTargets::find(bool io, uint64_t address, DecodeSpan& span) {
  if (stale_) refresh();
  for (const Entry& entry : entries_) {
    if (entry.io == io && span.claims(address, entry.first, entry.last)) return entry.target;
  }
  return nullptr;
}

const BusTarget* DynamicTargets::resolveIo(uint16_t port) {
  DecodeSpan span;
  return find(true, port, span);
}

const BusTarget* DynamicTargets::resolveMemory(uint64_t address) {
  DecodeSpan span;
  return find(false, address, span);
}

// The map changes only when a command register, BAR or option-ROM BAR is
// written, which moves the hierarchy's generation too: a span stays right as
// long as the machine remembers it.
const BusTarget* DynamicTargets::resolveIoSpan(uint16_t port, DecodeSpan& span) {
  return find(true, port, span);
}

const BusTarget* DynamicTargets::resolveMemorySpan(uint64_t address, DecodeSpan& span) {
  return find(false, address, span);
}

}  // namespace tvx::sim
