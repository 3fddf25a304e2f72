// Wall-clock cost and simulated bus accesses of the serial console on the
// simulated server after a boot of the default server: SerialPortWrite of
// 1024 bytes to COM1 at 115200 baud (every UART register access looks the
// port up in NVRAM again), and the constructor that brings the RTC up.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/MeasuredStep.h"
#include "sim/boot/BootSession.h"
#include "sim/boot/Scenario.h"

// Firmware headers last: they define IN, OUT and friends.
#include <Init/TvxInitPeim/TvxInitPeim.h>
#include <Library/SerialPortLib.h>
#include <Library/ZtSystemTimeLib.h>

namespace {

// Booted once, with limits that the iterations of a long run do not reach
// (each advances the session's clock; the serial port's waits are long).
std::unique_ptr<tvx::sim::BootSession> bootedDefaultServer() {
  tvx::sim::Scenario scenario = tvx::sim::defaultScenario();
  scenario.server.limits = {~uint64_t{0} >> 1, ~uint64_t{0} >> 1};
  auto session = std::make_unique<tvx::sim::BootSession>(scenario);
  session->boot(_ModuleEntryPoint);
  return session;
}

void BM_SerialPortWrite1KiB(benchmark::State& state) {
  auto session = bootedDefaultServer();
  std::vector<UINT8> text(1024, 'x');
  uint64_t accesses = 0;
  for (auto _ : state) {
    accesses =
        tvx::bench::measured(*session, [&] { benchmark::DoNotOptimize(SerialPortWrite(text.data(), text.size())); });
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
  state.counters["bus_accesses"] = static_cast<double>(accesses);
}
BENCHMARK(BM_SerialPortWrite1KiB)->Unit(benchmark::kMillisecond);

void BM_SystemTimeLibConstructor(benchmark::State& state) {
  auto session = bootedDefaultServer();
  uint64_t accesses = 0;
  for (auto _ : state) {
    accesses = tvx::bench::measured(
        *session, [&] { benchmark::DoNotOptimize(SystemTimeLibConstructor(nullptr, session->pei().services())); });
  }
  state.counters["bus_accesses"] = static_cast<double>(accesses);
}
BENCHMARK(BM_SystemTimeLibConstructor)->Unit(benchmark::kMicrosecond);

}  // namespace
