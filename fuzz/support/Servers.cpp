// Booting the default server for the harnesses.
#include "fuzz/support/Servers.h"

#include <algorithm>
#include <exception>

#include "fuzz/support/Finding.h"
#include "sim/boot/BootSession.h"

extern "C" EFI_STATUS EFIAPI _ModuleEntryPoint(EFI_PEI_FILE_HANDLE FileHandle, const EFI_PEI_SERVICES** PeiServices);

namespace tvx::fuzz {

namespace {

// Far above any boot of the default server, far below a user's budget.
constexpr uint64_t kAccessBudget = 20'000'000;

const sim::BootRecord& defaultBoot() {
  static const sim::BootRecord record = bootDefaultServer(defaultMachineState());
  return record;
}

}  // namespace

const sim::Scenario& defaultServer() {
  static const sim::Scenario scenario = [] {
    sim::Scenario server = sim::defaultScenario();
    server.server.limits.accessBudget = kAccessBudget;
    return server;
  }();
  return scenario;
}

sim::MachineState defaultMachineState() {
  sim::MachineState state;
  state.nvram = defaultServer().server.nvram;
  state.cmos = defaultServer().server.cmos;
  return state;
}

sim::BootRecord bootDefaultServer(const sim::MachineState& state) {
  try {
    sim::BootSession session(defaultServer(), state);
    return session.boot(_ModuleEntryPoint);
  } catch (const std::exception& error) {
    finding(std::string("the simulation failed: ") + error.what());
  }
}

void checkBoot(const sim::BootRecord& record, const std::string& what) {
  if (record.outcome == sim::BootOutcome::Hang) finding(what + " hangs: " + record.reason);
  for (const std::string& fault : record.faults) {
    const auto& known = defaultBoot().faults;
    if (std::find(known.begin(), known.end(), fault) == known.end())
      finding(what + " leaves a platform fault: " + fault);
  }
}

}  // namespace tvx::fuzz
