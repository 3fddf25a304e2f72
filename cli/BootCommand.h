// `tvx boot [SCENARIO] [--json FILE] [--machine DIR] [--trace FILE]
// [--trace-filter EXPR]... [--profile] [--profile-folded FILE]
// [--profile-svg FILE]`.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tvx::cli {

struct BootOptions {
  std::optional<std::string> scenario;  // the embedded default server when absent
  std::optional<std::string> json;      // "-" for standard output
  std::optional<std::string> machine;   // directory of the persistent state
  std::optional<std::string> trace;     // the access trace file
  std::vector<std::string> traceFilters;
  bool profile = false;                      // print the step table and top functions
  std::optional<std::string> profileFolded;  // folded stacks file
  std::optional<std::string> profileSvg;     // flame graph file
};

// Exit status: 0 when the boots were simulated (whatever their outcome),
// 2 on bad input (nothing written), 1 on an internal error.
int runBootCommand(const BootOptions& options);

}  // namespace tvx::cli
