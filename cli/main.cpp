// The tvx tool: boots simulated servers running TvxInitPeim.
#include <signal.h>
#include <CLI/CLI.hpp>

#include <exception>

#include "cli/BootCommand.h"

namespace {

int run(int argc, char** argv) {
  // The tool's name, not argv[0] (which may be the build path).
  CLI::App app{"tvx: boot the TvxInitPeim module on a simulated server", "tvx"};
  app.require_subcommand(1);

  tvx::cli::BootOptions boot;
  CLI::App* bootCommand = app.add_subcommand("boot", "Boot a scenario (the default server when none is given)");
  bootCommand->add_option("SCENARIO", boot.scenario, "Scenario file (TOML)")->type_name("FILE");
  bootCommand
      ->add_option("--json", boot.json,
                   "Also write the report as JSON to FILE ('-': on standard output, instead of the text)")
      ->type_name("FILE");
  bootCommand
      ->add_option("--machine", boot.machine,
                   "Keep the server's NVRAM and CMOS in DIR (nvram.bin, cmos.bin) across runs")
      ->type_name("DIR");

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& help) {
    return app.exit(help);
  } catch (const CLI::CallForAllHelp& help) {
    return app.exit(help);
  } catch (const CLI::ParseError& error) {
    tvx::cli::printError(std::string(error.what()) + " (tvx --help shows the usage)");
    return tvx::cli::kExitBadInput;
  }
  if (bootCommand->parsed()) return tvx::cli::runBootCommand(boot);
  return tvx::cli::kExitBadInput;
}

}  // namespace

int main(int argc, char** argv) {
  // A closed pipe is an error the tool reports after saving what it must,
  // not a signal that ends it.
  ::signal(SIGPIPE, SIG_IGN);
  try {
    return run(argc, argv);
  } catch (const std::exception& error) {
    tvx::cli::printError(std::string("internal error: ") + error.what());
  } catch (...) {
    tvx::cli::printError("internal error");
  }
  return tvx::cli::kExitFailed;
}
