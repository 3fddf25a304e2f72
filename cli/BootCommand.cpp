// Boots a scenario and reports it: text on standard output (each boot's
// screen coloured when that is a terminal), JSON where --json says, the
// last boot's screen as PNG where --screen says, the machine state saved
// where --machine says.
#include "cli/BootCommand.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>

#include "sim/boot/MachineState.h"
#include "sim/boot/ReportRenderers.h"
#include "sim/boot/Runner.h"
#include "sim/boot/Scenario.h"
#include "sim/render/PngImage.h"
#include "sim/render/ScreenPicture.h"

// The module's entry point, linked in from the firmware.
extern "C" EFI_STATUS EFIAPI _ModuleEntryPoint(EFI_PEI_FILE_HANDLE FileHandle, const EFI_PEI_SERVICES** PeiServices);

namespace tvx::cli {

namespace {

constexpr int kExitSimulated = 0;
constexpr int kExitInternalError = 1;
constexpr int kExitBadInput = 2;

// An output file must be creatable: its directory exists and the path is
// not a directory.
void checkOutputFile(const std::string& path) {
  namespace fs = std::filesystem;
  fs::path parent = fs::path(path).parent_path();
  if (!parent.empty() && !fs::is_directory(parent)) throw sim::ScenarioError(path + ": its directory does not exist");
  if (fs::is_directory(path)) throw sim::ScenarioError(path + ": is a directory");
}

// Refuses output paths that cannot be written before anything runs, so that
// bad input writes nothing.
void checkOutputPaths(const BootOptions& options) {
  namespace fs = std::filesystem;
  if (options.json && *options.json != "-") checkOutputFile(*options.json);
  if (options.screen) {
    // The picture replaces the file by a rename, which must never swap a
    // device or a pipe for a regular file.
    checkOutputFile(*options.screen);
    if (fs::exists(*options.screen) && !fs::is_regular_file(*options.screen)) {
      throw sim::ScenarioError(*options.screen + ": is not a regular file");
    }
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
  try {
    checkOutputPaths(options);
    scenario = options.scenario ? sim::loadScenarioFile(*options.scenario) : sim::defaultScenario();
    if (options.machine) saved = sim::loadMachineState(*options.machine);
  } catch (const sim::ScenarioError& error) {
    std::cerr << "tvx: " << error.what() << "\n";
    return kExitBadInput;
  }

  try {
    sim::RunResult result = sim::runScenario(scenario, _ModuleEntryPoint, saved);
    const bool jsonOnStdout = options.json && *options.json == "-";
    if (!jsonOnStdout) std::cout << sim::renderText(result.report, ::isatty(STDOUT_FILENO) == 1);
    if (options.json) writeJson(*options.json, sim::renderJson(result.report));
    if (options.screen && !result.report.boots.empty()) {
      sim::writePngFile(*options.screen, sim::renderPicture(result.report.boots.back().vga));
    }
    if (options.machine) sim::saveMachineState(*options.machine, result.finalState.nvram, result.finalState.cmos);
  } catch (const std::exception& error) {
    std::cerr << "tvx: internal error: " << error.what() << "\n";
    return kExitInternalError;
  }
  return kExitSimulated;
}

}  // namespace tvx::cli
