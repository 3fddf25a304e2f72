// The cost of keeping a machine state: opening the directory (lock, check,
// finishing nothing) and loading the pair, and saving it as one unit with
// its fsyncs, on the disk that holds the system's temporary directory.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "sim/boot/MachineState.h"

namespace {

namespace fs = std::filesystem;

fs::path benchDirectory(const char* name) {
  const fs::path directory = fs::temp_directory_path() / name;
  fs::remove_all(directory);
  return directory;
}

void BM_SaveMachineState(benchmark::State& state) {
  const fs::path directory = benchDirectory("tvx-bench-save");
  const std::vector<uint8_t> nvram(tvx::sim::kNvramSize, 0x5A);
  const std::array<uint8_t, tvx::sim::kCmosSize> cmos{};
  tvx::sim::MachineStateStore store(directory);
  for (auto _ : state) store.save(nvram, cmos);
  fs::remove_all(directory);
}
BENCHMARK(BM_SaveMachineState)->Unit(benchmark::kMillisecond);

void BM_OpenAndLoadMachineState(benchmark::State& state) {
  const fs::path directory = benchDirectory("tvx-bench-load");
  tvx::sim::saveMachineState(directory, std::vector<uint8_t>(tvx::sim::kNvramSize, 0x5A),
                             std::array<uint8_t, tvx::sim::kCmosSize>{});
  for (auto _ : state) {
    tvx::sim::MachineStateStore store(directory);
    benchmark::DoNotOptimize(store.load());
  }
  fs::remove_all(directory);
}
BENCHMARK(BM_OpenAndLoadMachineState)->Unit(benchmark::kMicrosecond);

}  // namespace
