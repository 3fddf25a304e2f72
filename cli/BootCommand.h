// `tvx boot [SCENARIO] [--json FILE] [--machine DIR] [--screen FILE.png]
// [--trace FILE] [--trace-filter EXPR]... [--profile] [--profile-folded FILE]
// [--profile-svg FILE] [--cpu CPU] [--image FILE] [--boots N]`.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/CpuChoice.h"

namespace tvx::cli {

struct BootOptions {
  std::optional<std::string> scenario;  // the embedded default server when absent
  std::optional<std::string> json;      // "-" for standard output, in place of the text
  std::optional<std::string> machine;   // directory of the persistent state
  std::optional<std::string> screen;    // PNG of the last boot's screen
  std::optional<std::string> trace;     // the access trace file
  std::vector<std::string> traceFilters;
  bool profile = false;                      // print the step table and top functions
  std::optional<std::string> profileFolded;  // folded stacks file
  std::optional<std::string> profileSvg;     // flame graph file
  unsigned boots = 4;                        // the most boots one run takes (power cycles, warm resets)
  CpuOptions cpu;
};

inline constexpr int kExitSimulated = 0;  // the boots were simulated, whatever their outcome
inline constexpr int kExitFailed = 1;     // an internal error, or the report or state could not be written
inline constexpr int kExitBadInput = 2;   // bad input or a path that cannot be used; nothing written

// Boots and reports. Every input and output path is checked before the boot;
// the JSON file, the screen picture and the machine state are written only
// after it, the state first, and the report on standard output last, so
// that a closed pipe cannot lose the state.
int runBootCommand(const BootOptions& options);

// Prints "tvx: <message>" on standard error, escaped to one line.
void printError(const std::string& message);

// Runs one stage of a command and turns what it throws into the command's
// one-line error and exit status: sim::ScenarioError is bad input
// (kExitBadInput); with `serverOf` set, std::invalid_argument is a server
// the scenario `*serverOf` describes that the devices refuse to be built
// ("<source>: the server cannot be built (...)", kExitBadInput);
// sim::OutputError is an output that could not be written (kExitFailed);
// anything else is an internal error (kExitFailed). nullopt when the stage
// ran.
std::optional<int> runStage(const std::function<void()>& stage, const std::string* serverOf = nullptr);

}  // namespace tvx::cli
