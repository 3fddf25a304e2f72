// What one guest load or store of RAM costs the emulator, by how the RAM is
// mapped: host pages behind a mapped range whose callbacks copy the bytes
// (as EmulatedCpu maps RAM), or the same host pages as the emulator's own
// RAM. A boot's RAM traffic is one hot stack page with about as many stores
// as loads, so the cheaper of the two for a store-and-load mix is the one
// to map; a library whose own-RAM stores are fast shows it here first.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "sim/cpu/HostPages.h"
#include "sim/cpu/UnicornEngine.h"

namespace {

constexpr uint64_t kCodeBase = 0x00400000;
constexpr uint64_t kRamBase = 0x00100000;
constexpr uint64_t kRamSize = 0x10000;
constexpr uint32_t kLoops = 1u << 18;
constexpr unsigned kAccessesPerLoop = 4;

uint64_t readRam(uc_engine*, uint64_t offset, unsigned size, void* user) {
  uint64_t value = 0;
  std::memcpy(&value, static_cast<const uint8_t*>(user) + offset, size);
  return value;
}

void writeRam(uc_engine*, uint64_t offset, unsigned size, uint64_t value, void* user) {
  std::memcpy(static_cast<uint8_t*>(user) + offset, &value, size);
}

// mov ecx, kLoops; then kAccessesPerLoop stores of EAX to (or loads of EAX
// from) distinct dwords of one RAM page; dec ecx; jnz back. Returns the
// address where the loop ends.
uint64_t writeLoop(uint8_t* code, bool stores) {
  std::vector<uint8_t> bytes{0xB9};
  for (unsigned shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(kLoops >> shift));
  const std::size_t loop = bytes.size();
  for (unsigned i = 0; i < kAccessesPerLoop; ++i) {
    bytes.push_back(stores ? 0x89 : 0x8B);  // mov [disp32], eax / mov eax, [disp32]
    bytes.push_back(0x05);
    const auto address = static_cast<uint32_t>(kRamBase + 0x100 * i);
    for (unsigned shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(address >> shift));
  }
  bytes.push_back(0x49);  // dec ecx
  bytes.push_back(0x75);  // jnz rel8
  bytes.push_back(static_cast<uint8_t>(loop - (bytes.size() + 1)));
  std::memcpy(code, bytes.data(), bytes.size());
  return kCodeBase + bytes.size();
}

// Argument 0: 0 a mapped range with callbacks, 1 the emulator's own RAM;
// argument 1: 0 loads, 1 stores. Each iteration runs the loop once on an
// engine built before the clock starts (its code translated by a first run).
void BM_GuestRamAccess(benchmark::State& state) {
  const bool ownRam = state.range(0) == 1;
  const bool stores = state.range(1) == 1;
  tvx::sim::HostPages code(0x1000);
  tvx::sim::HostPages ram(kRamSize);
  tvx::sim::UnicornEngine engine;
  const uint64_t end = writeLoop(code.data(), stores);
  engine.mapHost(kCodeBase, code.size(), UC_PROT_READ | UC_PROT_EXEC, code.data());
  if (ownRam) {
    engine.mapHost(kRamBase, ram.size(), UC_PROT_READ | UC_PROT_WRITE, ram.data());
  } else {
    engine.mapMmio(kRamBase, ram.size(), &readRam, &writeRam, ram.data());
  }
  engine.setReg(UC_X86_REG_EAX, 0x12345678);
  if (engine.start(kCodeBase, end) != UC_ERR_OK) state.SkipWithError("the loop did not run");
  for (auto _ : state) {
    if (engine.start(kCodeBase, end) != UC_ERR_OK) state.SkipWithError("the loop did not run");
  }
  uint32_t stored = 0;
  std::memcpy(&stored, ram.data(), sizeof stored);
  if (stores && stored != 0x12345678) state.SkipWithError("the stores did not reach the host pages");
  // Seconds per access, shown with an SI prefix ("25.1n").
  state.counters["per_access"] =
      benchmark::Counter(static_cast<double>(kLoops) * kAccessesPerLoop,
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GuestRamAccess)
    ->ArgNames({"own_ram", "stores"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
