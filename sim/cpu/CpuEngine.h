// The Unicorn engine of an emulated processor with the guest memory it
// maps and the data its callbacks reach, kept by each thread for the next
// processor of the same image and hooks: the image's translated code
// survives from boot to boot, and what a boot may change (registers, RAM,
// the platform area's contents) is set back to what a new engine holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "sim/cpu/HostPages.h"
#include "sim/cpu/UnicornEngine.h"

namespace tvx::sim {

class EmulatedCpu;

// A region of guest memory behind host pages.
struct GuestRegion {
  uint64_t base;
  uint64_t size;
  std::string name;
  std::unique_ptr<HostPages> pages;  // what the guest sees there
  bool ram;                          // mapped by a boot, not with the engine
};

// What the callbacks of a RAM range reach: its bytes and the count of the
// guest's loads and stores.
struct RamRange {
  uint8_t* bytes;
  uint64_t* accesses;
};

// What the callbacks of a bus range reach: the processor using the engine
// now, and the range's base, which turns an offset into a physical address.
struct BusRange {
  EmulatedCpu* const* cpu;
  uint64_t base;
};

// The hooks an engine was built with: engines of different hooks translate
// the same code differently and are never shared.
struct EngineHooks {
  bool preciseFaults;
  bool countInstructions;
  bool operator==(const EngineHooks&) const = default;
};

class CpuEngine {
 public:
  // The thread's kept engine when it holds `layout` (the image as laid out
  // in the guest) and was built with `hooks`, set back to a new engine's
  // state; otherwise a new engine with nothing mapped (isNew()).
  static std::unique_ptr<CpuEngine> take(const std::vector<uint8_t>& layout, EngineHooks hooks);
  // Keeps `engine` for the thread's next processor (replacing any kept one).
  static void keep(std::unique_ptr<CpuEngine> engine);

  // An engine for an image of `layoutSize` bytes as laid out.
  CpuEngine(EngineHooks hooks, std::size_t layoutSize) : hooks_(hooks), layoutSize_(layoutSize) {}
  CpuEngine(const CpuEngine&) = delete;
  CpuEngine& operator=(const CpuEngine&) = delete;

  bool isNew() const { return !mapped_; }
  // Called once the image, the platform area, the bus and the hooks are in
  // place: the registers of the engine as new are kept for its reuse.
  void mapped();

  // The processor the callbacks reach (null between processors).
  EmulatedCpu* const* cpuCell() const { return &cpu_; }
  void attach(EmulatedCpu* cpu) { cpu_ = cpu; }

  UnicornEngine& unicorn() { return unicorn_; }
  const UnicornEngine& unicorn() const { return unicorn_; }
  std::vector<GuestRegion>& memory() { return memory_; }
  const std::vector<GuestRegion>& memory() const { return memory_; }

  // The user data of a new bus range at `base` (lives as long as the engine).
  BusRange* addBusRange(uint64_t base);
  // Maps zero-filled RAM through `onRead` and `onWrite`, whose user data is
  // a RamRange; it is unmapped when the engine is reused.
  void mapRam(uint64_t base, uint64_t size, std::string name, uc_cb_mmio_read_t onRead, uc_cb_mmio_write_t onWrite);
  // Loads and stores of guest RAM since the engine was taken.
  uint64_t ramAccesses() const { return ramAccesses_; }

  // True the first time a code hook at `address` is asked for: the caller
  // adds it then (and drops the blocks translated over it when ran()).
  bool hookFunction(uint32_t address) { return hookedFunctions_.insert(address).second; }
  // Code has run (and may be translated) on this engine.
  bool ran() const { return ran_; }
  void running() { ran_ = true; }

 private:
  void reset();

  EngineHooks hooks_;
  std::size_t layoutSize_;
  // Callback data first, so that it outlives the engine that calls back.
  std::vector<GuestRegion> memory_;
  std::vector<std::unique_ptr<RamRange>> ramRanges_;
  std::vector<std::unique_ptr<BusRange>> busRanges_;
  EmulatedCpu* cpu_ = nullptr;
  uint64_t ramAccesses_ = 0;
  UnicornEngine unicorn_;
  std::unordered_set<uint32_t> hookedFunctions_;
  bool mapped_ = false;
  bool ran_ = false;
};

}  // namespace tvx::sim
