// An emulated boot, and its replay with exact EIPs after a load or store fault.
#include "sim/cpu/EmulatedBoot.h"

#include "sim/cpu/BoardFunctions.h"
#include "sim/cpu/EmulatedGuestMemory.h"
#include "sim/cpu/GuestAbi.h"
#include "sim/cpu/GuestPei.h"

namespace tvx::sim {

namespace {

// One run of boots; `imprecise` tells whether the last ended in a fault whose
// EIP is only the start of its instruction block.
RunResult bootOnce(const Scenario& scenario, const Ia32Image& image, const std::optional<MachineState>& savedState,
                   const EmulatedRunOptions& options, bool precise, bool& imprecise) {
  EmulatedGuestMemory memory;
  if (options.runStarts) options.runStarts();
  if (options.instructionCounts != nullptr) options.instructionCounts->clear();
  if (options.ramAccesses != nullptr) options.ramAccesses->clear();
  return runScenarioWith(scenario, savedState, options.run, {&memory, guest::kPointerSize}, [&](BootSession& session) {
    CpuOptions cpuOptions;
    cpuOptions.preciseFaults = precise;
    cpuOptions.countInstructions = options.instructionCounts != nullptr;
    cpuOptions.hostTimeLimit = options.hostTimeLimit;
    EmulatedCpu cpu(session.machine(), image, cpuOptions);
    memory.attach(&cpu);
    replaceBoardFunctions(cpu);
    GuestPei pei(cpu, session);
    if (options.prepare) options.prepare(session, cpu);
    BootRecord record = session.boot([&] { return pei.callEntry(); });
    imprecise = record.outcome == BootOutcome::Fault && cpu.faultIsImprecise();
    if (options.instructionCounts != nullptr) options.instructionCounts->push_back(cpu.instructionCounts());
    if (options.ramAccesses != nullptr) options.ramAccesses->push_back(cpu.ramAccesses());
    memory.attach(nullptr);
    return record;
  });
}

}  // namespace

RunResult runScenarioEmulated(const Scenario& scenario, const Ia32Image& image,
                              const std::optional<MachineState>& savedState, const EmulatedRunOptions& options) {
  bool imprecise = false;
  // A traced boot is streamed as it runs and cannot be booted twice: it
  // keeps EIP exact from the start.
  const bool exact = options.run.trace != nullptr || options.exactEip;
  RunResult result = bootOnce(scenario, image, savedState, options, exact, imprecise);
  // The simulation is deterministic: the replay meets the same fault, now
  // with memory hooks that keep EIP exact.
  if (imprecise) result = bootOnce(scenario, image, savedState, options, true, imprecise);
  return result;
}

}  // namespace tvx::sim
