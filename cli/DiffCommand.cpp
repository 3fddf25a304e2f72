// The differential check as a command.
#include "cli/DiffCommand.h"

#include <unistd.h>

#include <cstring>

#include "cli/BootCommand.h"
#include "sim/boot/OutputFile.h"
#include "sim/boot/PrintableText.h"
#include "sim/cpu/CpuComparison.h"

// The module's entry point, linked in from the firmware.
extern "C" EFI_STATUS EFIAPI _ModuleEntryPoint(EFI_PEI_FILE_HANDLE FileHandle, const EFI_PEI_SERVICES** PeiServices);

namespace tvx::cli {

namespace {

// Builds everything printed for one scenario: a single line when the processors agree, otherwise a
// heading line followed by the difference text.
std::string report(const sim::Scenario& scenario, const sim::CpuComparison& comparison) {
  std::string text = sim::printable(scenario.name) + " (" + sim::printable(scenario.source) + "): ";
  if (!comparison.difference) return text + "the same on both processors (" + comparison.summary + ")\n";
  // Each line shown through printable(), which would escape the line breaks
  // of the whole.
  const std::string difference = sim::describeDifference(*comparison.difference);
  // Cuts the text at each '\n' and resumes one past it. "a\nb\n" gives "a" (at 0, end 1), then "b"
  // (at 2, end 3), and stops with at 4, the size.
  for (std::size_t at = 0; at < difference.size();) {
    const std::size_t end = difference.find('\n', at);
    text += sim::printable(difference.substr(at, end - at)) + "\n";
    at = end + 1;
  }
  return text;
}

}  // namespace

int runDiffCommand(const DiffOptions& options) {
  std::vector<sim::Scenario> scenarios;
  sim::Ia32Image image;
  try {
    if (options.scenarios.empty()) scenarios.push_back(sim::defaultScenario());
    // All scenarios are loaded before the loop below boots the first, so a bad path late in the
    // list stops the command with no result printed.
    for (const std::string& path : options.scenarios) scenarios.push_back(sim::loadScenarioFile(path));
    // loadImage() rethrows image and emulator library errors as ScenarioError, so the one handler
    // below covers them too.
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
      // Stays true once set: a difference does not end the loop, and the remaining scenarios are
      // still compared.
      different = different || comparison.difference.has_value();
      text = report(scenario, comparison);
    } catch (const std::invalid_argument& error) {
      printError(scenario.source + ": the server cannot be built (" + error.what() + ")");
      return kExitBadInput;
    }
    // Written after each comparison, so the results of earlier scenarios are already out if a
    // later one fails.
    if (const int error = sim::writeAll(STDOUT_FILENO, text)) {
      printError(std::string("standard output cannot be written (") + std::strerror(error) + ")");
      return kExitFailed;
    }
  }
  return different ? kExitDifferent : kExitSimulated;
}

}  // namespace tvx::cli
