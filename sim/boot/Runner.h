// The runner owns boots: it builds the server and the PEI platform of a
// scenario, calls the module's entry point, installs the memory-discovered
// PPI after the entry returns, and turns whatever happened into a report.
#pragma once

#include <functional>
#include <optional>

#include "sim/boot/BootReport.h"
#include "sim/boot/BootSession.h"
#include "sim/boot/MachineState.h"
#include "sim/boot/Scenario.h"
#include "sim/common/PeiAbi.h"

namespace tvx::sim {

struct RunResult {
  RunReport report;
  MachineState finalState;  // NVRAM and CMOS after the last boot
};

// Boots the scenario's server once with the module's entry point. A saved
// machine state, when given, replaces the scenario's NVRAM and CMOS.
RunResult runScenario(const Scenario& scenario, EFI_PEIM_ENTRY_POINT2 entry,
                      const std::optional<MachineState>& savedState = std::nullopt);

// The same with the boot left to `boot`, which runs the module on the
// session it is given (built with moduleMemory) and returns its record.
RunResult runScenarioWith(const Scenario& scenario, const std::optional<MachineState>& savedState,
                          ModuleMemory moduleMemory, const std::function<BootRecord(BootSession&)>& boot);

}  // namespace tvx::sim
