// Booting a scenario with the IA32 image on the emulated processor: the
// same server, PEI core, PCD database and platform modules as a host boot,
// with the image run in place instead of the host build's entry point.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "sim/boot/BootSession.h"
#include "sim/boot/Runner.h"
#include "sim/cpu/EmulatedCpu.h"
#include "sim/cpu/Ia32Image.h"

namespace tvx::sim {

struct EmulatedRunOptions {
  // Called with every session and processor before the boot starts (to add
  // observers, say). A boot that faults on a load or store is booted a
  // second time with exact EIPs, on a new session, so this may be called
  // twice; the second run is the one reported. (A traced boot keeps EIPs
  // exact from the start instead, and runs once.)
  std::function<void(BootSession&, EmulatedCpu&)> prepare;
  // Called before the first boot of a run, and again before the first boot
  // of its replay (a run of several boots, power cycles and warm resets,
  // calls prepare once per boot).
  std::function<void()> runStarts;
  // When set, filled with the instructions executed per image address, one
  // entry per boot of the run, in order (a replay's boots replace the first
  // run's).
  std::vector<std::vector<uint64_t>>* instructionCounts = nullptr;
  // When set, filled with the guest's loads and stores of RAM, one entry
  // per boot of the run, as instructionCounts.
  std::vector<uint64_t>* ramAccesses = nullptr;
  // As for runScenario: the access trace and what runs after the boot. The
  // call profile records the host build's functions: it stays empty.
  RunOptions run;
  // See CpuOptions.
  std::chrono::milliseconds hostTimeLimit = CpuOptions{}.hostTimeLimit;
  // Keeps EIP exact at every load and store from the start (slow): for a
  // replay that names the functions of its accesses. Without it, EIP inside
  // an access is that of the last translated block entered from the
  // emulator's loop, which depends on what was translated and chained
  // before (and so differs between a new engine and a reused one).
  bool exactEip = false;
};

// Boots the scenario's server with `image`, as runScenario boots it with the
// host build: again after each power cycle and each warm reset the scenario
// asks for, up to options.run.maxBoots. A saved machine state, when given,
// replaces the scenario's NVRAM and CMOS for the first boot.
RunResult runScenarioEmulated(const Scenario& scenario, const Ia32Image& image,
                              const std::optional<MachineState>& savedState = std::nullopt,
                              const EmulatedRunOptions& options = {});

}  // namespace tvx::sim
