// Wall-clock cost and simulated bus accesses of the EV store on the
// simulated server: an EvSet of a 16-byte value into a store of 100 EVs,
// an EvGet of the last of them, and one checksum pass over a full 0xF000-byte
// area (which every first-pass boot makes).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <memory>

#include "bench/MeasuredStep.h"
#include "sim/boot/BootSession.h"
#include "sim/boot/EvStoreImage.h"
#include "sim/boot/Scenario.h"

// Firmware headers last: they define IN, OUT and friends.
#include <Init/TvxInitPeim/Enumerate.h>
#include <Init/TvxInitPeim/EvStore.h>
#include <Init/TvxInitPeim/Fn0.h>
#include <Init/TvxInitPeim/NvramServices.h>

namespace {

std::string evName(int index) {
  char name[8];
  std::snprintf(name, sizeof name, "EV%03d", index);
  return name;
}

// The default server with a store of 100 EVs of 16 bytes, brought up by the
// module's own bus set-up and enumeration, with limits that the thousands
// of passes of a run do not reach (each pass advances the session's clock
// by its modelled time). No call recorder is bound: in a
// boot these routines run below the step table's depth, where the call hooks
// cost a counter; called here at the top, a recorder would open a frame for
// every byte's call chain, which no boot pays.
std::unique_ptr<tvx::sim::BootSession> storeOf100() {
  tvx::sim::Scenario scenario = tvx::sim::defaultScenario();
  std::vector<tvx::sim::EvEntry> evs;
  for (int i = 0; i < 100; ++i) evs.push_back({evName(i), std::vector<uint8_t>(16, uint8_t(i))});
  std::fill(scenario.server.nvram.begin() + 0x1000, scenario.server.nvram.begin() + 0x10000, 0);
  tvx::sim::writeEvStore(scenario.server.nvram, 0xF000, evs);
  scenario.server.limits = {~uint64_t{0} >> 1, ~uint64_t{0} >> 1};
  auto session = std::make_unique<tvx::sim::BootSession>(scenario, std::nullopt, tvx::sim::CallRecorder::Detail::Off);
  session->run([] {
    InitializeFn0Services();
    InitializeFn2Services();
    FindandEnumerateTarvex();
  });
  return session;
}

using tvx::bench::measured;

void BM_EvSet16BytesIntoAStoreOf100(benchmark::State& state) {
  auto session = storeOf100();
  uint64_t counted = 0;
  for (auto _ : state) {
    counted = measured(*session, [] {
      CHAR8 name[] = "BENCH";
      UINT8 value[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
      UINTN size = sizeof value;
      benchmark::DoNotOptimize(gTvxEvAccessPpi.EvSet(&gTvxEvAccessPpi, name, &size, value));
    });
    state.PauseTiming();
    session->run([] {
      CHAR8 name[] = "BENCH";
      UINTN size = 0;
      gTvxEvAccessPpi.EvSet(&gTvxEvAccessPpi, name, &size, nullptr);
    });
    state.ResumeTiming();
  }
  state.counters["bus_accesses"] = static_cast<double>(counted);
}
BENCHMARK(BM_EvSet16BytesIntoAStoreOf100)->Unit(benchmark::kMillisecond);

void BM_EvGetTheLastOf100(benchmark::State& state) {
  auto session = storeOf100();
  uint64_t counted = 0;
  for (auto _ : state) {
    counted = measured(*session, [] {
      CHAR8 name[] = "EV099";
      UINT8 value[16];
      UINTN size = sizeof value;
      benchmark::DoNotOptimize(gTvxEvAccessPpi.EvGet(&gTvxEvAccessPpi, name, &size, value));
    });
  }
  state.counters["bus_accesses"] = static_cast<double>(counted);
}
BENCHMARK(BM_EvGetTheLastOf100)->Unit(benchmark::kMicrosecond);

void BM_EvUpdateChecksumOverAFullArea(benchmark::State& state) {
  auto session = storeOf100();
  uint64_t counted = 0;
  for (auto _ : state) {
    counted = measured(*session, [] { benchmark::DoNotOptimize(EvUpdateChecksum(&gTvxFn0NvramPpi)); });
  }
  state.counters["bus_accesses"] = static_cast<double>(counted);
}
BENCHMARK(BM_EvUpdateChecksumOverAFullArea)->Unit(benchmark::kMillisecond);

}  // namespace
