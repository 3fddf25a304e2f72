// `tvx image build|show`: a flash area's default-configuration images
// ("$NVH", "$EVS", "$CMS", "$AST") built from their readable description,
// and listed from an area's bytes as the module finds them.
//
//   tvx image build DEFAULTS.toml -o FLASH.bin
//   tvx image show FLASH.bin [--json]
//
// Exit status: 0 on success; 1 when the output cannot be written or on an
// internal error; 2 on bad input (one line; nothing written).
#pragma once

#include <optional>
#include <string>

#include "cli/CommandLineApp.h"

namespace tvx::cli {

class ImageCommand {
 public:
  // Adds the `image` subcommand and its own subcommands to `app`.
  explicit ImageCommand(CLI::App& app);

  // Whether the command line named this subcommand.
  bool parsed() const;
  // Runs whichever subcommand was parsed; returns the exit status.
  int run() const;

 private:
  CLI::App* image_;
  CLI::App* build_;
  CLI::App* show_;
  std::string input_;
  std::optional<std::string> output_;
  bool json_ = false;
};

}  // namespace tvx::cli
