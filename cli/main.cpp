// The tvx tool: boots simulated servers running TvxInitPeim.
#include <CLI/CLI.hpp>

#include <exception>
#include <iostream>

#include "cli/BootCommand.h"

namespace {

int run(int argc, char** argv) {
  CLI::App app{"tvx: boot the TvxInitPeim module on a simulated server"};
  app.require_subcommand(1);

  tvx::cli::BootOptions boot;
  CLI::App* bootCommand = app.add_subcommand("boot", "Boot a scenario (the default server when none is given)");
  bootCommand->add_option("scenario", boot.scenario, "Scenario file (TOML)");
  bootCommand->add_option("--json", boot.json, "Also write the report as JSON to FILE ('-' for standard output)");
  bootCommand->add_option("--machine", boot.machine,
                          "Keep the server's NVRAM and CMOS in DIR (nvram.bin, cmos.bin) across runs");
  CLI::Option* trace = bootCommand->add_option(
      "--trace", boot.trace, "Write every access and wait of the boot to FILE, one line each (docs/TRACE.md)");
  bootCommand
      ->add_option("--trace-filter", boot.traceFilters,
                   "Keep only trace lines that match EXPR: device=NAME, kind=KIND, address=FIRST-LAST, "
                   "comma-separated (repeatable)")
      ->needs(trace);
  bootCommand->add_flag("--profile", boot.profile,
                        "Print the step table by modelled time and the ten most expensive functions");
  bootCommand->add_option("--profile-folded", boot.profileFolded,
                          "Write folded stacks weighted by modelled nanoseconds to FILE");
  bootCommand->add_option("--profile-svg", boot.profileSvg, "Write the flame graph of the boot to FILE (SVG)");

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& help) {
    return app.exit(help);
  } catch (const CLI::ParseError& error) {
    app.exit(error);
    return 2;
  }
  if (bootCommand->parsed()) return tvx::cli::runBootCommand(boot);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& error) {
    std::cerr << "tvx: internal error: " << error.what() << "\n";
  } catch (...) {
    std::cerr << "tvx: internal error\n";
  }
  return 1;
}
