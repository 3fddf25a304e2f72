// What fault injection costs a boot: the default server's boot without an
// injector (every boot but a campaign's), with one that counts every call
// and fails none, and one case of the fault campaign (a boot with one
// failed call, judged).
#include <benchmark/benchmark.h>

#include <memory>

#include "sim/boot/BootSession.h"
#include "sim/boot/Scenario.h"
#include "sim/campaign/FaultCampaign.h"
#include "sim/pei/FaultInjector.h"

// Firmware headers last: they define IN, OUT and friends.
#include <Init/TvxInitPeim/TvxInitPeim.h>

namespace {

using tvx::sim::BootSession;

const tvx::sim::Scenario& defaultServer() {
  static const tvx::sim::Scenario scenario = tvx::sim::defaultScenario();
  return scenario;
}

// The boot alone, without or with a counting injector; building the
// server is not timed.
void BM_BootWithFaultInjector(benchmark::State& state) {
  const bool counting = state.range(0) != 0;
  tvx::sim::FaultInjector injector;
  for (auto _ : state) {
    state.PauseTiming();
    auto session = std::make_unique<BootSession>(defaultServer());
    if (counting) session->pei().setFaultInjector(&injector);
    state.ResumeTiming();
    benchmark::DoNotOptimize(session->boot(_ModuleEntryPoint).status);
    state.PauseTiming();
    session.reset();
    state.ResumeTiming();
  }
  state.SetLabel(counting ? "counting" : "none");
}
BENCHMARK(BM_BootWithFaultInjector)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One case of the campaign, server build and judgement included.
void BM_FaultCampaignCase(benchmark::State& state) {
  const auto plan = tvx::sim::faultCampaign().plan(defaultServer(), _ModuleEntryPoint);
  std::size_t index = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(plan->runCase(index).verdict);
    index = (index + 1) % plan->caseCount();
  }
}
BENCHMARK(BM_FaultCampaignCase)->Unit(benchmark::kMillisecond);

}  // namespace
