// The runner owns boots: it builds the server and the PEI platform of a
// scenario, calls the module's entry point, installs the memory-discovered
// PPI after the entry returns, and turns whatever happened into a report.
// A boot that ends in a power cycle is followed by the next boot of the same
// server, as is one that returns while the scenario asks for warm resets.
#pragma once

#include <functional>
#include <optional>
#include <span>

#include "sim/boot/BootReport.h"
#include "sim/boot/BootSession.h"
#include "sim/boot/MachineState.h"
#include "sim/boot/Scenario.h"
#include "sim/common/PeiAbi.h"
#include "sim/machine/PagedImage.h"
#include "sim/profile/CallRecorder.h"
#include "sim/trace/AccessTrace.h"
#include "sim/trace/TraceFilter.h"

namespace tvx::sim {

struct RunResult {
  RunReport report;
  MachineState finalState;  // NVRAM and CMOS after the last boot (empty without RunOptions::keepFinalState)
};

// Called after each boot with the NVRAM the boot left, to add to its record
// what only module code can read (the simulator never calls module code
// other than the entry point). The image is the boot's own: a copy of it
// shares its pages and costs nothing until written.
using AfterBoot = std::function<void(const PagedImage& nvram, BootRecord& boot)>;

inline constexpr unsigned kDefaultBoots = 4;

// What a run records beside its report, what it adds to it, and how many
// boots it may take.
struct RunOptions {
  TraceSink* trace = nullptr;  // the access trace's lines go here (the caller writes the header)
  TraceFilter traceFilter;
  CallRecorder::Detail calls = CallRecorder::Detail::Steps;  // Calls: each boot's call profile too
  AfterBoot afterBoot;
  unsigned maxBoots = kDefaultBoots;  // at least 1
  // Whether the run fills RunResult::finalState; a caller that never reads
  // it (no state is saved) leaves it empty and the run copies no NVRAM
  // for it.
  bool keepFinalState = true;
};

// Boots the scenario's server with the module's entry point, then again
// after each power cycle (NVRAM, CMOS and the clock kept; the ASIC's
// reset-sequence nibble back to 0, so a first PEI pass; video memory and
// every register at power-on; the reset cause a cold reset by the
// management processor) and after each warm reset the scenario asks for
// once a boot has returned (the ASIC's reset sequence and its video memory
// kept, so a later PEI pass; the reset cause a warm reset by the south
// bridge), until a boot ends otherwise or
// maxBoots have run. A saved machine state, when given, replaces the
// scenario's NVRAM and CMOS for the first boot. Each boot's trace lines
// carry its number.
RunResult runScenario(const Scenario& scenario, EFI_PEIM_ENTRY_POINT2 entry,
                      const std::optional<MachineState>& savedState = std::nullopt, const RunOptions& options = {});

// The same with the boot left to `boot`, which runs the module on the
// session it is given (built with moduleMemory) and returns its record.
RunResult runScenarioWith(const Scenario& scenario, const std::optional<MachineState>& savedState,
                          const RunOptions& options, ModuleMemory moduleMemory,
                          const std::function<BootRecord(BootSession&)>& boot);

}  // namespace tvx::sim
