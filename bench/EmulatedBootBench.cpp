// The emulated processor against the host build, in one benchmark, on the
// factory-fresh default server and on the trusted one: whole runs as `tvx
// boot` makes them and the first boot alone, with boots per second of both
// and their ratio; and one counted run of the image with the functions each
// boot's instructions go to.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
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

// The server the first default boot sets up: one boot that trusts its
// configuration (the second boot of the default run).
const Scenario& trustedServer() {
  static const Scenario scenario = tvx::sim::loadScenarioFile(TVX_SOURCE_DIR "/scenarios/trusted.toml");
  return scenario;
}

// Argument 0: the factory-fresh default server (a run of two boots, the
// first loading the default configuration); 1: the trusted one.
const Scenario& serverOf(const benchmark::State& state) {
  return state.range(0) == 0 ? defaultServer() : trustedServer();
}

const Ia32Image& builtImage() {
  static const Ia32Image image = tvx::sim::loadIa32Image(TVX_IA32_IMAGE_FILE);
  return image;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A host boot alone: the server and PEI platform are built before the
// clock starts, as in BM_BootDefaultServer.
double hostBootSeconds(const Scenario& scenario) {
  tvx::sim::BootSession session(scenario);
  const auto start = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(session.boot(_ModuleEntryPoint).status);
  return secondsSince(start);
}

// An emulated boot alone: the server, the PEI platform, the processor and
// the guest PEI structures are built before the clock starts.
double emulatedBootSeconds(const Scenario& scenario, const Ia32Image& image) {
  tvx::sim::EmulatedGuestMemory memory;
  tvx::sim::BootSession session(scenario, std::nullopt, tvx::sim::MessageDecoding::Text,
                                tvx::sim::CallRecorder::Detail::Off,
                                tvx::sim::ModuleMemory{&memory, tvx::sim::guest::kPointerSize});
  tvx::sim::EmulatedCpu cpu(session.machine(), image);
  memory.attach(&cpu);
  tvx::sim::replaceBoardFunctions(cpu);
  tvx::sim::GuestPei pei(cpu, session);
  const auto start = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(session.boot([&] { return pei.callEntry(); }).status);
  const double seconds = secondsSince(start);
  memory.attach(nullptr);
  return seconds;
}

// Both processors in each iteration: whole runs as `tvx boot` makes them
// (the scenario's server and PEI platform built, and for the emulated one
// the processor, then every boot of the run), and the first boot alone;
// runs and boots per second of each and how many times slower the emulated
// one is. The emulated processor reuses the thread's engine from boot to
// boot (its translated code kept); new_engine_run_ratio is the emulated run
// on a thread of its own, whose first boot builds the engine.
void BM_EmulatedAgainstHost(benchmark::State& state) {
  const Ia32Image& image = builtImage();
  const Scenario& scenario = serverOf(state);
  double hostRun = 0, emulatedRun = 0, coldRun = 0, hostBoot = 0, emulatedBoot = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(tvx::sim::runScenario(scenario, _ModuleEntryPoint).report.boots.size());
    hostRun += secondsSince(start);
    start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(tvx::sim::runScenarioEmulated(scenario, image).report.boots.size());
    emulatedRun += secondsSince(start);
    // A run as one `tvx boot` process makes it: on a thread that has no
    // engine yet, so that its first boot translates the image's code.
    std::thread([&] {
      start = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(tvx::sim::runScenarioEmulated(scenario, image).report.boots.size());
      coldRun += secondsSince(start);
    }).join();
    hostBoot += hostBootSeconds(scenario);
    emulatedBoot += emulatedBootSeconds(scenario, image);
  }
  const auto runs = static_cast<double>(state.iterations());
  state.counters["host_runs_per_s"] = runs / hostRun;
  state.counters["emulated_runs_per_s"] = runs / emulatedRun;
  state.counters["run_ratio"] = emulatedRun / hostRun;
  state.counters["new_engine_run_ratio"] = coldRun / hostRun;
  state.counters["host_boots_per_s"] = runs / hostBoot;
  state.counters["emulated_boots_per_s"] = runs / emulatedBoot;
  state.counters["boot_ratio"] = emulatedBoot / hostBoot;
}
BENCHMARK(BM_EmulatedAgainstHost)->ArgName("trusted")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

// The emulated run alone, as BM_EmulatedAgainstHost's, one per repetition
// on the thread's kept engine: for a profiler or callgrind, where the
// difference between one and several repetitions is the cost of a run on a
// reused engine.
void BM_EmulatedRun(benchmark::State& state) {
  const Ia32Image& image = builtImage();
  const Scenario& scenario = serverOf(state);
  for (auto _ : state) benchmark::DoNotOptimize(tvx::sim::runScenarioEmulated(scenario, image).report.boots.size());
}
BENCHMARK(BM_EmulatedRun)->ArgName("trusted")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

// Where one boot's instructions went: the total and the functions of the
// image by instructions, most first.
struct InstructionProfile {
  uint64_t total = 0;
  std::vector<std::pair<uint64_t, std::string>> functions;
};

InstructionProfile profileOf(const Ia32Image& image, const std::vector<uint64_t>& counts) {
  InstructionProfile profile;
  for (const tvx::sim::ImageSymbol& symbol : image.symbols.functions())
    profile.functions.emplace_back(0, symbol.label());
  for (std::size_t address = 0; address < counts.size(); ++address) {
    profile.total += counts[address];
    const tvx::sim::ImageSymbol* symbol = image.symbols.functionAt(static_cast<uint32_t>(address));
    if (symbol == nullptr || counts[address] == 0) continue;
    const auto index = static_cast<std::size_t>(symbol - image.symbols.functions().data());
    profile.functions[index].first += counts[address];
  }
  std::sort(profile.functions.begin(), profile.functions.end(),
            [](const auto& a, const auto& b) { return a.first > b.first; });
  return profile;
}

// Each boot of the default run with every instruction counted (the counting
// hook makes it slow, so its time is not the emulator's speed), and where
// they went: the first boot loads the default configuration, the second
// trusts it.
void BM_EmulatedInstructionProfile(benchmark::State& state) {
  const Ia32Image& image = builtImage();
  std::vector<std::vector<uint64_t>> boots;
  std::vector<uint64_t> ramAccesses;
  for (auto _ : state) {
    tvx::sim::EmulatedRunOptions options;
    options.instructionCounts = &boots;
    options.ramAccesses = &ramAccesses;
    tvx::sim::runScenarioEmulated(defaultServer(), image, std::nullopt, options);
  }
  std::vector<InstructionProfile> profiles;
  for (std::size_t boot = 0; boot < boots.size(); ++boot) {
    profiles.push_back(profileOf(image, boots[boot]));
    const std::string suffix = "_boot_" + std::to_string(boot + 1);
    state.counters["guest_instructions" + suffix] = static_cast<double>(profiles.back().total);
    state.counters["guest_ram_accesses" + suffix] = static_cast<double>(ramAccesses.at(boot));
  }
  static std::once_flag printed;
  std::call_once(printed, [&] {
    for (std::size_t boot = 0; boot < profiles.size(); ++boot) {
      const InstructionProfile& profile = profiles[boot];
      std::printf(
          "Guest instructions of boot %zu of the default run: %llu (guest RAM accesses: %llu); the top "
          "functions:\n",
          boot + 1, static_cast<unsigned long long>(profile.total),
          static_cast<unsigned long long>(ramAccesses.at(boot)));
      for (std::size_t i = 0;
           i < std::min<std::size_t>(12, profile.functions.size()) && profile.functions[i].first != 0; ++i) {
        std::printf("  %11llu  %5.1f%%  %s\n", static_cast<unsigned long long>(profile.functions[i].first),
                    100.0 * static_cast<double>(profile.functions[i].first) / static_cast<double>(profile.total),
                    profile.functions[i].second.c_str());
      }
    }
  });
}
BENCHMARK(BM_EmulatedInstructionProfile)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
