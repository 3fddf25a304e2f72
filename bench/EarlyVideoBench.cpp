// The early console on the simulated server: InitEVideo's first-pass set-up
// (DAC, palette, registers, the 4096-byte font, blank page) with its
// simulated accesses and virtual time, and rendering the default server's
// screen to PNG.
#include <benchmark/benchmark.h>

#include "sim/boot/BootSession.h"
#include "sim/boot/Scenario.h"
#include "sim/render/PngImage.h"
#include "sim/render/ScreenPicture.h"

// Firmware headers last: they define IN, OUT and friends.
#include <Init/TvxInitPeim/Enumerate.h>
#include <Init/TvxInitPeim/Fn0.h>
#include <Init/TvxInitPeim/TvxInitPeim.h>
#include <Library/EarlyVideoLib.h>

namespace {

// Every iteration is a first pass: nothing advances the ASIC's reset
// sequence, so each call sets the whole text mode up again.
void BM_InitEVideoFirstPass(benchmark::State& state) {
  tvx::sim::BootSession session(tvx::sim::defaultScenario());
  session.run([] {
    InitializeFn0Services();
    FindandEnumerateTarvex();
  });
  const uint64_t accessesBefore = session.machine().accessCounts().total();
  const uint64_t timeBefore = session.machine().nowMicroseconds();
  for (auto _ : state) session.run([] { InitEVideo(); });
  const auto calls = static_cast<double>(state.iterations());
  state.counters["accesses_per_call"] =
      static_cast<double>(session.machine().accessCounts().total() - accessesBefore) / calls;
  state.counters["simulated_us_per_call"] =
      static_cast<double>(session.machine().nowMicroseconds() - timeBefore) / calls;
}
BENCHMARK(BM_InitEVideoFirstPass)->Unit(benchmark::kMillisecond);

// The screen a boot of the default server leaves, to a picture and then PNG.
void BM_RenderScreenToPng(benchmark::State& state) {
  tvx::sim::BootSession session(tvx::sim::defaultScenario());
  const tvx::sim::BootRecord record = session.boot(_ModuleEntryPoint);
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::vector<uint8_t> png = tvx::sim::encodePng(tvx::sim::renderPicture(record.vga));
    bytes = png.size();
    benchmark::DoNotOptimize(png.data());
  }
  state.counters["png_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_RenderScreenToPng)->Unit(benchmark::kMillisecond);

}  // namespace
