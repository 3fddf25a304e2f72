// The engines kept per thread, and their reset for reuse.
#include "sim/cpu/CpuEngine.h"

#include <algorithm>
#include <cstring>

namespace tvx::sim {

namespace {

// One per thread: the engine of the thread's last processor.
std::unique_ptr<CpuEngine>& keptEngine() {
  thread_local std::unique_ptr<CpuEngine> kept;
  return kept;
}

// The image region is the first the processor maps, at the image's base;
// an image that is only the start of the kept one is another image (the
// bus is mapped from the image's end on).
bool holdsImage(const std::vector<GuestRegion>& memory, std::size_t layoutSize, const std::vector<uint8_t>& layout) {
  if (memory.empty() || memory.front().ram || layoutSize != layout.size()) return false;
  return std::equal(layout.begin(), layout.end(), memory.front().pages->data());
}

}  // namespace

std::unique_ptr<CpuEngine> CpuEngine::take(const std::vector<uint8_t>& layout, EngineHooks hooks) {
  std::unique_ptr<CpuEngine> engine = std::move(keptEngine());
  if (engine == nullptr || engine->hooks_ != hooks || !holdsImage(engine->memory_, engine->layoutSize_, layout))
    return std::make_unique<CpuEngine>(hooks, layout.size());
  engine->reset();
  return engine;
}

void CpuEngine::keep(std::unique_ptr<CpuEngine> engine) {
  if (engine == nullptr || engine->isNew()) return;
  engine->attach(nullptr);
  keptEngine() = std::move(engine);
}

void CpuEngine::mapped() {
  unicorn_.keepRegisters();
  mapped_ = true;
}

BusRange* CpuEngine::addBusRange(uint64_t base) {
  busRanges_.push_back(std::make_unique<BusRange>(BusRange{&cpu_, base}));
  return busRanges_.back().get();
}

void CpuEngine::mapRam(uint64_t base, uint64_t size, std::string name, uc_cb_mmio_read_t onRead,
                       uc_cb_mmio_write_t onWrite) {
  auto pages = std::make_unique<HostPages>(size);
  ramRanges_.push_back(std::make_unique<RamRange>(RamRange{pages->data(), &ramAccesses_}));
  unicorn_.mapMmio(base, size, onRead, onWrite, ramRanges_.back().get());
  memory_.push_back({base, size, std::move(name), std::move(pages), true});
}

void CpuEngine::reset() {
  // RAM goes as a boot mapped it: a new engine has none until GuestPei maps
  // temporary RAM, and permanent RAM faults until memory is discovered.
  for (const GuestRegion& region : memory_) {
    if (region.ram) unicorn_.unmap(region.base, region.size);
  }
  std::erase_if(memory_, [](const GuestRegion& region) { return region.ram; });
  ramRanges_.clear();
  ramAccesses_ = 0;
  unicorn_.restoreRegisters();
}

}  // namespace tvx::sim
