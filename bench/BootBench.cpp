// Wall-clock cost of the module on the simulated server: one full boot of
// the default server, and 10,000 one-byte reads through Fn0NvramPpi.
#include <benchmark/benchmark.h>

#include <memory>

#include "sim/boot/BootSession.h"
#include "sim/boot/Scenario.h"

// Firmware headers last: they define IN, OUT and friends.
#include <Init/TvxInitPeim/NvramServices.h>
#include <Init/TvxInitPeim/TvxInitPeim.h>

namespace {

const tvx::sim::Scenario& defaultServer() {
  static const tvx::sim::Scenario scenario = tvx::sim::defaultScenario();
  return scenario;
}

// Building the server (8 MiB of flash, the NVRAM) is not part of a boot.
void BM_BootDefaultServer(benchmark::State& state) {
  uint64_t accesses = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto session = std::make_unique<tvx::sim::BootSession>(defaultServer());
    state.ResumeTiming();
    tvx::sim::BootRecord record = session->boot(_ModuleEntryPoint);
    benchmark::DoNotOptimize(record.status);
    accesses = record.accesses.total();
    state.PauseTiming();
    session.reset();
    state.ResumeTiming();
  }
  state.counters["accesses_per_boot"] = static_cast<double>(accesses);
}
BENCHMARK(BM_BootDefaultServer)->Unit(benchmark::kMillisecond);

void BM_Fn0NvramRead10000Bytes(benchmark::State& state) {
  tvx::sim::BootSession session(defaultServer());
  session.boot(_ModuleEntryPoint);
  for (auto _ : state) {
    session.run([] {
      for (UINT32 Offset = 0; Offset < 10000; Offset++) {
        UINT8 Byte;
        gTvxFn0NvramPpi.Fn0NvramRead(&gTvxFn0NvramPpi, Offset, 1, &Byte);
        benchmark::DoNotOptimize(Byte);
      }
    });
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_Fn0NvramRead10000Bytes)->Unit(benchmark::kMillisecond);

}  // namespace
