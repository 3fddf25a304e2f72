// The tvx tool: boots simulated servers running TvxInitPeim.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdlib>
#include <exception>

#include "cli/BootCommand.h"
#include "cli/CampaignCommand.h"
#include "cli/DiffCommand.h"
#include "cli/ImageCommand.h"
#include "cli/NvramCommand.h"
#include "cli/SourceFreshness.h"

namespace {

int run(int argc, char** argv) {
  // The tool's name, not argv[0] (which may be the build path).
  CLI::App app{"tvx: boot the TvxInitPeim module on a simulated server and inspect its NVRAM", "tvx"};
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
  bootCommand->add_option("--screen", boot.screen, "Write the last boot's screen as a PNG picture to FILE")
      ->type_name("FILE");
  bootCommand
      ->add_option("--boots", boot.boots,
                   "Boot again after each power cycle (and each warm reset the scenario asks for), N boots at most")
      ->type_name("N")
      ->check(CLI::Range(1u, 1000u))
      ->capture_default_str();
  CLI::Option* trace =
      bootCommand
          ->add_option("--trace", boot.trace,
                       "Write every access and wait of the boot to FILE, one line each (docs/TRACE.md)")
          ->type_name("FILE");
  bootCommand
      ->add_option("--trace-filter", boot.traceFilters,
                   "Keep only trace lines that match EXPR: device=NAME, kind=KIND, address=FIRST-LAST, "
                   "comma-separated (repeatable)")
      ->type_name("EXPR")
      ->needs(trace);
  bootCommand->add_flag("--profile", boot.profile,
                        "Print the step table by modelled time and the ten most expensive functions");
  bootCommand
      ->add_option("--profile-folded", boot.profileFolded,
                   "Write folded stacks weighted by modelled nanoseconds to FILE")
      ->type_name("FILE");
  bootCommand->add_option("--profile-svg", boot.profileSvg, "Write the flame graph of the boot to FILE (SVG)")
      ->type_name("FILE");
  tvx::cli::NvramCommand nvram(app);
  tvx::cli::addCpuOptions(*bootCommand, boot.cpu, true);

  tvx::cli::DiffOptions diff;
  CLI::App* diffCommand = app.add_subcommand(
      "diff",
      "Boot each scenario (the default server when none is given) on the host build and on the IA32 image "
      "under the emulated processor, and show the first difference");
  diffCommand->add_option("SCENARIO", diff.scenarios, "Scenario files (TOML)")->type_name("FILE");
  tvx::cli::addCpuOptions(*diffCommand, diff.cpu, false);
  tvx::cli::CampaignCommand campaign(app);
  tvx::cli::ImageCommand image(app);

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
  if (diffCommand->parsed()) return tvx::cli::runDiffCommand(diff);
  if (nvram.parsed()) return nvram.run();
  if (campaign.parsed()) return campaign.run();
  if (image.parsed()) return image.run();
  return tvx::cli::kExitBadInput;
}

// A standard descriptor that is closed is held by /dev/null opened for
// reading, so that no file the tool opens takes its number (a report would
// go into it) and writes to it fail, as they would have.
void holdClosedStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF && ::open("/dev/null", O_RDONLY) != fd) std::abort();
  }
}

}  // namespace

int main(int argc, char** argv) {
  holdClosedStandardDescriptors();
  // Called from ./tvx with sources newer than the build: the wrapper rebuilds.
  tvx::cli::handBackToTheWrapperWhenStale(argv);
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
