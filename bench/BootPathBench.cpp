// Each boot path of the default server: wall time per boot, with the
// simulated accesses and the modelled time as counters, so that a
// regression in either shows in one run. Then the first pass again: with
// the firmware built without function hooks (a shared object of its own),
// with the hooks but nothing recording (the tool without --json or a
// profile, and no trace), with the step table recorded (--json), with the
// whole call profile, and with the access trace on. The cost of tracing and
// profiling when off is the second against the first.
#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

#include "sim/boot/BootSession.h"
#include "sim/boot/Scenario.h"

// Firmware headers last: they define IN, OUT and friends.
#include <Init/TvxInitPeim/TvxInitPeim.h>

namespace {

using tvx::sim::CallRecorder;

const tvx::sim::Scenario& firstPass() {
  static const tvx::sim::Scenario scenario = tvx::sim::defaultScenario();
  return scenario;
}

// The ASIC's reset sequence has already run a PEI pass.
const tvx::sim::Scenario& laterPass() {
  static const tvx::sim::Scenario scenario = [] {
    tvx::sim::Scenario later = tvx::sim::defaultScenario();
    later.server.asic.resetSequence = 0x01;
    return later;
  }();
  return scenario;
}

// The entry point of the firmware built without hooks.
EFI_PEIM_ENTRY_POINT2 plainEntry() {
  static const EFI_PEIM_ENTRY_POINT2 entry = [] {
    void* firmware = dlopen(TVX_PLAIN_FIRMWARE, RTLD_NOW | RTLD_LOCAL);
    if (firmware == nullptr) throw std::runtime_error(dlerror());
    return reinterpret_cast<EFI_PEIM_ENTRY_POINT2>(dlsym(firmware, "_ModuleEntryPoint"));
  }();
  return entry;
}

enum class Tracing { Off, AllLines, NoLines };

uint64_t callsIn(const tvx::sim::ProfileFrame& frame) {
  uint64_t calls = frame.calls;
  for (const tvx::sim::ProfileFrame& child : frame.children) calls += callsIn(child);
  return calls;
}

// Boots `scenario` once per iteration; building and destroying the session
// is left out of the time.
void bootLoop(benchmark::State& state, const tvx::sim::Scenario& scenario, CallRecorder::Detail calls,
              Tracing tracing = Tracing::Off, EFI_PEIM_ENTRY_POINT2 entry = _ModuleEntryPoint) {
  std::FILE* discard = tracing == Tracing::Off ? nullptr : std::fopen("/dev/null", "w");
  tvx::sim::FileTraceSink sink(discard);
  tvx::sim::TraceFilter filter;
  if (tracing == Tracing::NoLines) filter.add("device=no-such-device");
  uint64_t accesses = 0;
  uint64_t modelled = 0;
  uint64_t frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto session = std::make_unique<tvx::sim::BootSession>(scenario, std::nullopt, calls);
    if (discard != nullptr) session->trace(sink, filter, 1);
    state.ResumeTiming();
    tvx::sim::BootRecord record = session->boot(entry);
    benchmark::DoNotOptimize(record.status);
    accesses = record.accesses.total();
    modelled = record.modelledNanoseconds;
    if (record.profile) frames = callsIn(record.profile->root) - 1;  // less the root
    state.PauseTiming();
    session.reset();
    state.ResumeTiming();
  }
  if (discard != nullptr) std::fclose(discard);
  state.counters["accesses"] = static_cast<double>(accesses);
  state.counters["modelled_us"] = static_cast<double>(modelled) / 1000.0;
  if (frames != 0) state.counters["calls"] = static_cast<double>(frames);
}

void BM_BootPath(benchmark::State& state, const tvx::sim::Scenario& (*scenario)()) {
  bootLoop(state, scenario(), CallRecorder::Detail::Steps);
}
BENCHMARK_CAPTURE(BM_BootPath, DefaultFirstPass, firstPass)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_BootPath, DefaultLaterPass, laterPass)->Unit(benchmark::kMicrosecond);

void BM_FirstPassWithoutHooks(benchmark::State& state) {
  bootLoop(state, firstPass(), CallRecorder::Detail::Off, Tracing::Off, plainEntry());
}
BENCHMARK(BM_FirstPassWithoutHooks)->Unit(benchmark::kMicrosecond);

void BM_FirstPassRecordingOff(benchmark::State& state) {
  bootLoop(state, firstPass(), CallRecorder::Detail::Off);
}
BENCHMARK(BM_FirstPassRecordingOff)->Unit(benchmark::kMicrosecond);

void BM_FirstPassWholeProfile(benchmark::State& state) {
  bootLoop(state, firstPass(), CallRecorder::Detail::Calls);
}
BENCHMARK(BM_FirstPassWholeProfile)->Unit(benchmark::kMicrosecond);

void BM_FirstPassTraced(benchmark::State& state, Tracing tracing) {
  bootLoop(state, firstPass(), CallRecorder::Detail::Steps, tracing);
}
BENCHMARK_CAPTURE(BM_FirstPassTraced, EveryLine, Tracing::AllLines)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FirstPassTraced, FilteredOut, Tracing::NoLines)->Unit(benchmark::kMicrosecond);

}  // namespace
