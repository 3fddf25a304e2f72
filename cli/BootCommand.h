// `tvx boot [SCENARIO] [--json FILE] [--machine DIR] [--screen FILE.png]`.
#pragma once

#include <optional>
#include <string>

namespace tvx::cli {

struct BootOptions {
  std::optional<std::string> scenario;  // the embedded default server when absent
  std::optional<std::string> json;      // "-" for standard output
  std::optional<std::string> machine;   // directory of the persistent state
  std::optional<std::string> screen;    // PNG of the last boot's screen
};

// Exit status: 0 when the boots were simulated (whatever their outcome),
// 2 on bad input (nothing written), 1 on an internal error.
int runBootCommand(const BootOptions& options);

}  // namespace tvx::cli
