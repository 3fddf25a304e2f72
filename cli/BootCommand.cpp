// Boots a scenario and reports it: text on standard output, JSON where
// --json says, the machine state saved where --machine says.
#include "cli/BootCommand.h"
#include "cli/RunOutputs.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>

#include "sim/boot/MachineState.h"
#include "sim/boot/ReportRenderers.h"
#include "sim/boot/Runner.h"
#include "sim/boot/Scenario.h"

// The module's entry point, linked in from the firmware.
extern "C" EFI_STATUS EFIAPI _ModuleEntryPoint(EFI_PEI_FILE_HANDLE FileHandle, const EFI_PEI_SERVICES** PeiServices);

namespace tvx::cli {

namespace {

constexpr int kExitSimulated = 0;
constexpr int kExitInternalError = 1;
constexpr int kExitBadInput = 2;

// Refuses output paths that cannot be written before anything runs, so that
// bad input writes nothing.
void checkOutputPaths(const BootOptions& options) {
  namespace fs = std::filesystem;
  if (options.json && *options.json != "-") {
    fs::path parent = fs::path(*options.json).parent_path();
    if (!parent.empty() && !fs::is_directory(parent)) {
      throw sim::ScenarioError(*options.json + ": its directory does not exist");
    }
    if (fs::is_directory(*options.json)) throw sim::ScenarioError(*options.json + ": is a directory");
  }
  if (options.machine && fs::exists(*options.machine) && !fs::is_directory(*options.machine)) {
    throw sim::ScenarioError(*options.machine + ": is not a directory");
  }
}

void writeJson(const std::string& destination, const nlohmann::json& json) {
  if (destination == "-") {
    std::cout << json.dump(2) << "\n";
    return;
  }
  std::ofstream file(destination, std::ios::trunc);
  file << json.dump(2) << "\n";
  if (!file) throw std::runtime_error(destination + ": cannot be written");
}

}  // namespace

int runBootCommand(const BootOptions& options) {
  sim::Scenario scenario;
  std::optional<sim::MachineState> saved;
  std::unique_ptr<RunOutputs> outputs;
  try {
    checkOutputPaths(options);
    outputs = std::make_unique<RunOutputs>(options);
    scenario = options.scenario ? sim::loadScenarioFile(*options.scenario) : sim::defaultScenario();
    if (options.machine) saved = sim::loadMachineState(*options.machine);
  } catch (const sim::ScenarioError& error) {
    std::cerr << "tvx: " << error.what() << "\n";
    return kExitBadInput;
  }

  try {
    sim::RunResult result = sim::runScenario(scenario, _ModuleEntryPoint, saved, outputs->runOptions());
    const bool jsonOnStdout = options.json && *options.json == "-";
    if (!jsonOnStdout) std::cout << sim::renderText(result.report);
    outputs->printProfile(result.report, std::cout);
    if (options.json) writeJson(*options.json, sim::renderJson(result.report));
    outputs->commit(result.report);
    if (options.machine) sim::saveMachineState(*options.machine, result.finalState.nvram, result.finalState.cmos);
  } catch (const std::exception& error) {
    std::cerr << "tvx: internal error: " << error.what() << "\n";
    return kExitInternalError;
  }
  return kExitSimulated;
}

}  // namespace tvx::cli
