// The configuration flow's paths as `tvx boot` runs them, the scenario's
// parse, the server's build and every boot of the run together: a trusted
// first pass, a later pass, and the factory-fresh default server's default
// configuration with its power cycle and the boot after it, as a run that
// saves no machine state. Counters: the simulated accesses of the whole run
// and its boots.
#include <benchmark/benchmark.h>

#include <string>

#include "sim/boot/Runner.h"
#include "sim/boot/Scenario.h"

// Firmware headers last: they define IN, OUT and friends.
#include <Init/TvxInitPeim/TvxInitPeim.h>

namespace {

const std::string kTrusted = std::string("[server]\nbase = \"") + TVX_SOURCE_DIR + "/scenarios/trusted.toml\"\n";
const std::string kLaterPass = kTrusted + "[asic]\nreset_sequence = 0x01\n";
const std::string kFactoryFresh = "[server]\nbase = \"default\"\n";

void BM_ConfigurationFlow(benchmark::State& state, const std::string* text, unsigned maxBoots) {
  tvx::sim::RunOptions options;
  options.calls = tvx::sim::CallRecorder::Detail::Off;
  options.maxBoots = maxBoots;
  options.keepFinalState = false;  // no machine state is saved
  uint64_t accesses = 0;
  std::size_t boots = 0;
  for (auto _ : state) {
    const tvx::sim::Scenario scenario = tvx::sim::parseScenario(*text, "<bench>");
    const tvx::sim::RunResult result = tvx::sim::runScenario(scenario, _ModuleEntryPoint, std::nullopt, options);
    accesses = 0;
    for (const tvx::sim::BootRecord& boot : result.report.boots) accesses += boot.accesses.total();
    boots = result.report.boots.size();
    benchmark::DoNotOptimize(accesses);
  }
  state.counters["accesses"] = static_cast<double>(accesses);
  state.counters["boots"] = static_cast<double>(boots);
  state.counters["runs_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(BM_ConfigurationFlow, TrustedFirstPass, &kTrusted, 1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ConfigurationFlow, LaterPass, &kLaterPass, 1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ConfigurationFlow, FactoryFreshAndItsSecondBoot, &kFactoryFresh, 2)->Unit(benchmark::kMicrosecond);

}  // namespace
