// The emulated processor against the host build on the default server, in
// one run: whole runs of `tvx boot` (server, PEI platform and, for the
// emulated one, the processor built, then the boot), the boot alone, and
// one counted boot of the image with the functions its instructions go to.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#include "sim/boot/Runner.h"
#include "sim/boot/Scenario.h"
#include "sim/cpu/BoardFunctions.h"
#include "sim/cpu/EmulatedBoot.h"
#include "sim/cpu/EmulatedGuestMemory.h"
#include "sim/cpu/GuestAbi.h"
#include "sim/cpu/GuestPei.h"

// Firmware headers last: they define IN, OUT and friends.
#include <Init/TvxInitPeim/TvxInitPeim.h>

namespace {

using tvx::sim::Ia32Image;
using tvx::sim::Scenario;

const Scenario& defaultServer() {
  static const Scenario scenario = tvx::sim::defaultScenario();
  return scenario;
}

const Ia32Image& builtImage() {
  static const Ia32Image image = tvx::sim::loadIa32Image(TVX_IA32_IMAGE_FILE);
  return image;
}

void BM_HostRun(benchmark::State& state) {
  for (auto _ : state) {
    tvx::sim::RunResult result = tvx::sim::runScenario(defaultServer(), _ModuleEntryPoint);
    benchmark::DoNotOptimize(result.report.boots.front().status);
  }
  state.counters["boots_per_second"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_HostRun)->Unit(benchmark::kMillisecond);

void BM_EmulatedRun(benchmark::State& state) {
  const Ia32Image& image = builtImage();
  for (auto _ : state) {
    tvx::sim::RunResult result = tvx::sim::runScenarioEmulated(defaultServer(), image);
    benchmark::DoNotOptimize(result.report.boots.front().status);
  }
  state.counters["boots_per_second"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_EmulatedRun)->Unit(benchmark::kMillisecond);

// The boot alone: the server, the PEI platform, the processor and the guest
// PEI structures are built outside the timing, as in BM_BootDefaultServer.
void BM_EmulatedBootOnly(benchmark::State& state) {
  const Ia32Image& image = builtImage();
  for (auto _ : state) {
    state.PauseTiming();
    tvx::sim::EmulatedGuestMemory memory;
    auto session =
        std::make_unique<tvx::sim::BootSession>(defaultServer(), std::nullopt, tvx::sim::MessageDecoding::Text,
                                                tvx::sim::ModuleMemory{&memory, tvx::sim::guest::kPointerSize});
    auto cpu = std::make_unique<tvx::sim::EmulatedCpu>(session->machine(), image);
    memory.attach(cpu.get());
    tvx::sim::replaceBoardFunctions(*cpu);
    auto pei = std::make_unique<tvx::sim::GuestPei>(*cpu, *session);
    state.ResumeTiming();
    tvx::sim::BootRecord record = session->boot([&] { return pei->callEntry(); });
    benchmark::DoNotOptimize(record.status);
    state.PauseTiming();
    pei.reset();
    cpu.reset();
    session.reset();
    state.ResumeTiming();
  }
  state.counters["boots_per_second"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_EmulatedBootOnly)->Unit(benchmark::kMillisecond);

// One boot with every instruction counted (the counting hook makes it slow,
// so its time is not the emulator's speed), and where they went.
void BM_EmulatedInstructionProfile(benchmark::State& state) {
  const Ia32Image& image = builtImage();
  std::vector<uint64_t> counts;
  for (auto _ : state) {
    tvx::sim::EmulatedRunOptions options;
    options.instructionCounts = &counts;
    tvx::sim::runScenarioEmulated(defaultServer(), image, std::nullopt, options);
  }
  // Instructions by function, from the image's symbols.
  std::vector<std::pair<uint64_t, std::string>> functions;
  uint64_t total = 0;
  for (const tvx::sim::ImageSymbol& symbol : image.symbols.functions()) functions.emplace_back(0, symbol.label());
  for (std::size_t address = 0; address < counts.size(); ++address) {
    total += counts[address];
    const tvx::sim::ImageSymbol* symbol = image.symbols.functionAt(static_cast<uint32_t>(address));
    if (symbol == nullptr || counts[address] == 0) continue;
    const auto index = static_cast<std::size_t>(symbol - image.symbols.functions().data());
    functions[index].first += counts[address];
  }
  std::sort(functions.begin(), functions.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  state.counters["guest_instructions_per_boot"] = static_cast<double>(total);
  static std::once_flag printed;
  std::call_once(printed, [&] {
    std::printf("Guest instructions of one default boot: %llu; the top functions:\n",
                static_cast<unsigned long long>(total));
    for (std::size_t i = 0; i < std::min<std::size_t>(12, functions.size()) && functions[i].first != 0; ++i) {
      std::printf("  %9llu  %5.1f%%  %s\n", static_cast<unsigned long long>(functions[i].first),
                  100.0 * static_cast<double>(functions[i].first) / static_cast<double>(total),
                  functions[i].second.c_str());
    }
  });
}
BENCHMARK(BM_EmulatedInstructionProfile)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
