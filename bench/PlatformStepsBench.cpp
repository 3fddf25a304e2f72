// Wall-clock cost and bus accesses of the small platform steps on the
// simulated server: the reset-cause report with its ASR check, the
// publication of the switches and settings (seven scan-chain reads, an EV
// and an NVRAM byte), and the early set-up with the four feature controls.
#include <benchmark/benchmark.h>

#include "bench/MeasuredStep.h"
#include "sim/boot/Scenario.h"

// Firmware headers last: they define IN, OUT and friends.
#include <Init/TvxInitPeim/Fn0.h>
#include <Init/TvxInitPeim/NvramServices.h>
#include <Init/TvxInitPeim/SequenceSteps.h>
#include <Init/TvxInitPeim/TvxInitPeim.h>
#include <Library/PeiServicesLib.h>

namespace {

// A later pass enumerates the ASIC and runs none of the first-pass steps.
std::unique_ptr<tvx::sim::BootSession> enumeratedServer() {
  tvx::sim::Scenario scenario = tvx::sim::defaultScenario();
  scenario.server.asic.resetSequence = 0x01;
  auto session = std::make_unique<tvx::sim::BootSession>(scenario);
  session->boot(_ModuleEntryPoint);
  return session;
}

void BM_IopPostStatusWithAsrCheck(benchmark::State& state) {
  auto session = enumeratedServer();
  uint64_t accesses = 0;
  for (auto _ : state) {
    accesses =
        tvx::bench::measured(*session, [] { benchmark::DoNotOptimize(IopPostStatus(&gTvxFn0Ppi, &gTvxFn0NvramPpi)); });
  }
  state.counters["accesses"] = static_cast<double>(accesses);
}
BENCHMARK(BM_IopPostStatusWithAsrCheck)->Unit(benchmark::kMicrosecond);

void BM_SaveCommonSettingsToPcd(benchmark::State& state) {
  auto session = enumeratedServer();
  uint64_t accesses = 0;
  for (auto _ : state) {
    accesses = tvx::bench::measured(*session, [] { SaveCommonSettingsToPcd(&gTvxEvAccessPpi, &gTvxFn0NvramPpi); });
  }
  state.counters["accesses"] = static_cast<double>(accesses);
}
BENCHMARK(BM_SaveCommonSettingsToPcd)->Unit(benchmark::kMicrosecond);

void BM_EarlySetupAndFeatureControls(benchmark::State& state) {
  auto session = enumeratedServer();
  uint64_t accesses = 0;
  for (auto _ : state) {
    accesses = tvx::bench::measured(*session, [] {
      VOID* DeviceConfig = nullptr;
      (VOID) PeiServicesLocatePpi(&gDeviceConfigPpiGuid, 0, nullptr, &DeviceConfig);
      TvxAsicEarlySetup(&gTvxFn0Ppi, static_cast<const DEVICE_CONFIG_PPI*>(DeviceConfig));
      TarvexGpiInit(&gTvxFn0Ppi);
      TarvexUHCIControl(&gTvxFn0Ppi, &gTvxFn2NvramPpi);
      DisableTarvexSNAFunction(&gTvxFn0Ppi, &gTvxEvAccessPpi);
    });
  }
  state.counters["accesses"] = static_cast<double>(accesses);
}
BENCHMARK(BM_EarlySetupAndFeatureControls)->Unit(benchmark::kMicrosecond);

}  // namespace
