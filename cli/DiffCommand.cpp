// The differential check as a command.
#include "cli/DiffCommand.h"

#include <unistd.h>

#include <cstring>
#include <sstream>

#include "cli/BootCommand.h"
#include "sim/boot/OutputFile.h"
#include "sim/boot/PrintableText.h"
#include "sim/cpu/CpuComparison.h"

// The module's entry point, linked in from the firmware.
extern "C" EFI_STATUS EFIAPI _ModuleEntryPoint(EFI_PEI_FILE_HANDLE FileHandle, const EFI_PEI_SERVICES** PeiServices);

namespace tvx::cli {

namespace {

std::string report(const sim::Scenario& scenario, const sim::CpuComparison& comparison) {
  std::ostringstream out;
  out << sim::printable(scenario.name) << " (" << sim::printable(scenario.source) << "): ";
  if (!comparison.difference) {
    out << "the same on both processors (" << comparison.summary << ")\n";
    return out.str();
  }
  const sim::CpuDifference& difference = *comparison.difference;
  out << "the processors differ at " << sim::printable(difference.what) << "\n";
  out << "  host:     " << sim::printable(difference.host) << "\n";
  out << "  emulated: " << sim::printable(difference.emulated) << "\n";
  if (!difference.emulatedCallers.empty()) {
    out << "            called from " << sim::printable(difference.emulatedCallers) << " (as the stack shows)\n";
  }
  if (difference.outcomes) {
    out << "  the boots ended differently too:\n";
    out << "    host:     " << sim::printable(difference.outcomes->first) << "\n";
    out << "    emulated: " << sim::printable(difference.outcomes->second) << "\n";
  }
  if (!difference.context.empty()) {
    out << "  before it, both did:\n";
    for (const std::string& line : difference.context) out << "    " << sim::printable(line) << "\n";
  }
  return out.str();
}

}  // namespace

int runDiffCommand(const DiffOptions& options) {
  std::vector<sim::Scenario> scenarios;
  sim::Ia32Image image;
  try {
    if (options.scenarios.empty()) scenarios.push_back(sim::defaultScenario());
    for (const std::string& path : options.scenarios) scenarios.push_back(sim::loadScenarioFile(path));
    image = loadImage(options.cpu);
  } catch (const sim::ScenarioError& error) {
    printError(error.what());
    return kExitBadInput;
  }

  bool different = false;
  for (const sim::Scenario& scenario : scenarios) {
    std::string text;
    try {
      const sim::CpuComparison comparison = sim::compareCpus(scenario, _ModuleEntryPoint, image);
      different = different || comparison.difference.has_value();
      text = report(scenario, comparison);
    } catch (const std::invalid_argument& error) {
      printError(scenario.source + ": the server cannot be built (" + error.what() + ")");
      return kExitBadInput;
    }
    if (const int error = sim::writeAll(STDOUT_FILENO, text)) {
      printError(std::string("standard output cannot be written (") + std::strerror(error) + ")");
      return kExitFailed;
    }
  }
  return different ? kExitDifferent : kExitSimulated;
}

}  // namespace tvx::cli
