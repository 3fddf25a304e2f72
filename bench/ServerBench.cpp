// The cost of the work around a boot: building and destroying a server,
// the whole cycle of parsing the set-up server's scenario, building its
// server and booting it (on one thread and on eight at once), the same
// scaling for a loop that shares nothing and touches no memory (what the
// machine itself gives eight threads at the moment), and what one port read
// costs the machine.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "sim/boot/BootSession.h"
#include "sim/boot/Scenario.h"

// Firmware headers last: they define IN, OUT and friends.
#include <Init/TvxInitPeim/TvxInitPeim.h>

namespace {

// Building the default server and its PEI platform, then tearing it down.
void BM_BuildAndDestroyServer(benchmark::State& state) {
  for (auto _ : state) {
    auto session = std::make_unique<tvx::sim::BootSession>(tvx::sim::defaultScenario());
    benchmark::DoNotOptimize(session.get());
  }
}
BENCHMARK(BM_BuildAndDestroyServer)->Unit(benchmark::kMicrosecond);

// One cycle: read and parse the set-up (trusted) server's scenario file,
// build its server, boot it. The file is read and parsed every cycle; the
// embedded default server it is based on is the process's one parse of it
// (defaultScenario(), compiled in and never changed), which each cycle
// copies, as every scenario on "default" in one run of the tool does.
// Items per second is cycles per second on each thread; the eight-thread
// run's total against the one-thread run's is the scaling.
// The boot records the step table (as `tvx boot --json` does) unless
// `calls` says otherwise; the log is decoded into text either way.
void cycles(benchmark::State& state, tvx::sim::CallRecorder::Detail calls) {
  const std::filesystem::path trusted = std::filesystem::path(TVX_SOURCE_DIR) / "scenarios" / "trusted.toml";
  for (auto _ : state) {
    tvx::sim::Scenario scenario = tvx::sim::loadScenarioFile(trusted);
    tvx::sim::BootSession session(scenario, std::nullopt, calls);
    tvx::sim::BootRecord record = session.boot(_ModuleEntryPoint);
    benchmark::DoNotOptimize(record.status);
  }
  state.SetItemsProcessed(state.iterations());
}
void BM_ParseBuildBootCycle(benchmark::State& state) {
  cycles(state, tvx::sim::CallRecorder::Detail::Steps);
}
BENCHMARK(BM_ParseBuildBootCycle)->Unit(benchmark::kMicrosecond)->UseRealTime()->Threads(1)->Threads(8);

// The same cycle with nothing recorded, as `tvx boot` without --json or a
// profile boots: the function hooks still run and find no recorder.
void BM_ParseBuildBootCycleUnrecorded(benchmark::State& state) {
  cycles(state, tvx::sim::CallRecorder::Detail::Off);
}
BENCHMARK(BM_ParseBuildBootCycleUnrecorded)->Unit(benchmark::kMicrosecond)->UseRealTime()->Threads(1)->Threads(8);

// The control for the cycle's scaling: 100,000 steps of a 64-bit
// multiply-xorshift per item, in registers only. On a machine shared with
// other work, eight threads get less than eight processors; the cycle's
// eight-thread figure is read against this one's, taken in the same run.
void BM_ScalingControl(benchmark::State& state) {
  uint64_t x = static_cast<uint64_t>(state.thread_index()) + 1;
  for (auto _ : state) {
    for (int i = 0; i < 100000; ++i) {
      x = x * 6364136223846793005ULL + 1442695040888963407ULL;
      x ^= x >> 17;
    }
    benchmark::DoNotOptimize(x);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ScalingControl)->Unit(benchmark::kMicrosecond)->UseRealTime()->Threads(1)->Threads(8);

// A booted default server, for accesses at the addresses the module assigned,
// with limits that millions of accesses do not reach.
tvx::sim::Scenario unlimited() {
  tvx::sim::Scenario scenario = tvx::sim::defaultScenario();
  scenario.server.limits = {~uint64_t{0} >> 1, ~uint64_t{0} >> 1};
  return scenario;
}
struct BootedServer {
  BootedServer() : session(unlimited()) { session.boot(_ModuleEntryPoint); }
  tvx::sim::BootSession session;
};

// Port reads as the module issues them, 1,000 per iteration: function 0's
// reset-sequence register behind its I/O BAR (decoded through the root port),
// the CMOS data port (a fixed range) and the configuration data port 0xCFC.
void BM_PortRead(benchmark::State& state, uint16_t port) {
  BootedServer booted;
  tvx::sim::Machine& machine = booted.session.machine();
  machine.ioWrite(0xCF8, 4, 0x80000000);  // CONFIG_ADDRESS: 00:00.0 register 0
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) benchmark::DoNotOptimize(machine.ioRead(port, 1));
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK_CAPTURE(BM_PortRead, AsicFn0ResetSequence, uint16_t{0x2073})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PortRead, CmosData, uint16_t{0x71})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PortRead, ConfigData, uint16_t{0xCFC})->Unit(benchmark::kMicrosecond);

}  // namespace
