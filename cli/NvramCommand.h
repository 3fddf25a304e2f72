// `tvx nvram ev list|get|set|delete`: the EVs of an NVRAM image, read and
// written with the module's own EV code; `tvx nvram check`: the path the
// next first PEI pass takes on an image (cli/NvramCheck.h).
//
//   tvx nvram ev list NVRAM.bin [--json]
//   tvx nvram ev get NVRAM.bin NAME
//   tvx nvram ev set NVRAM.bin NAME HEX | --text TEXT
//   tvx nvram ev delete NVRAM.bin NAME
//   tvx nvram check NVRAM.bin [--scenario FILE] [--json]
//
// Exit status: 0 when the module's operation succeeded; 1 when it returned
// an error status (printed; the image is not written), when the image or
// the output could not be written, or on an internal error; 2 on bad input
// (one line; the image untouched).
#pragma once

#include <optional>
#include <string>

#include "cli/CommandLineApp.h"

namespace tvx::cli {

class NvramCommand {
 public:
  // Adds the `nvram` subcommand and its own subcommands to `app`.
  explicit NvramCommand(CLI::App& app);

  // Whether the command line named this subcommand.
  bool parsed() const;
  // Runs whichever subcommand was parsed; returns the exit status.
  int run() const;

 private:
  CLI::App* nvram_;
  CLI::App* list_;
  CLI::App* get_;
  CLI::App* set_;
  CLI::App* delete_;
  CLI::App* check_;
  std::optional<std::string> scenario_;
  std::string image_;
  std::string name_;
  std::optional<std::string> hex_;
  std::optional<std::string> text_;
  bool json_ = false;
};

}  // namespace tvx::cli
