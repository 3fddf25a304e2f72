// `tvx boot [SCENARIO] [--json FILE] [--machine DIR] [--screen FILE.png]`.
#pragma once

#include <optional>
#include <string>

namespace tvx::cli {

struct BootOptions {
  std::optional<std::string> scenario;  // the embedded default server when absent
  std::optional<std::string> json;      // "-" for standard output, in place of the text
  std::optional<std::string> machine;   // directory of the persistent state
  std::optional<std::string> screen;    // PNG of the last boot's screen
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

}  // namespace tvx::cli
