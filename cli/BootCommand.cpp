// Boots a scenario and reports it: text on standard output (or the JSON
// there, with --json -; each boot's screen coloured when standard output is
// a terminal), JSON where --json says, the last boot's screen as PNG where
// --screen says, the machine state saved where --machine says, the trace and
// profile where their options say.
#include "cli/BootCommand.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "cli/NvramEvStore.h"
#include "cli/OutputDestination.h"
#include "cli/RunOutputs.h"
#include "sim/boot/MachineState.h"
#include "sim/boot/OutputFile.h"
#include "sim/boot/PrintableText.h"
#include "sim/boot/ReportRenderers.h"
#include "sim/boot/Runner.h"
#include "sim/boot/Scenario.h"
#include "sim/render/PngImage.h"
#include "sim/render/ScreenPicture.h"

namespace tvx::cli {

namespace {

std::string jsonText(const nlohmann::json& json) {
  // Names that are not UTF-8 (a file name, say) show as U+FFFD rather than
  // failing the report.
  return json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

// The last boot's screen as PNG bytes.
std::string screenPng(const sim::RunReport& report) {
  const std::vector<uint8_t> png = sim::encodePng(sim::renderPicture(report.boots.back().vga));
  return {png.begin(), png.end()};
}

// Everything checked before the boot; absent members are not asked for.
struct Prepared {
  sim::Scenario scenario;
  std::unique_ptr<OutputDestination> json;
  std::unique_ptr<OutputDestination> screen;
  std::unique_ptr<RunOutputs> outputs;  // trace and profile
  std::unique_ptr<sim::MachineStateStore> machine;
  std::optional<sim::MachineState> saved;
  std::optional<sim::Ia32Image> image;  // for the emulated processor
};

void prepare(const BootOptions& options, Prepared& prepared) {
  // The EV listing after each boot runs on the default server: a scenario
  // built on it shares the process's one parse of it.
  prepared.scenario = options.scenario ? sim::loadScenarioFile(*options.scenario) : sim::defaultScenario();
  if (options.cpu.cpu == "emulated") {
    // The call profile comes from the host build's function hooks.
    if (options.profile || options.profileFolded || options.profileSvg) {
      throw sim::ScenarioError("--profile, --profile-folded and --profile-svg need --cpu host");
    }
    prepared.image = loadImage(options.cpu);
  } else if (options.cpu.image) {
    throw sim::ScenarioError("--image applies to --cpu emulated only");
  }
  prepared.json = std::make_unique<OutputDestination>(options.json, "--json", true);
  prepared.screen = std::make_unique<OutputDestination>(options.screen, "--screen", false);
  prepared.outputs = std::make_unique<RunOutputs>(options);
  if (options.machine) {
    const std::string directory = *options.machine;
    prepared.machine = std::make_unique<sim::MachineStateStore>(
        directory, [&] { printError(directory + ": waiting for another tvx run to finish with it"); });
    prepared.saved = prepared.machine->load();
  }
}

}  // namespace

void printError(const std::string& message) {
  const std::string line = "tvx: " + sim::printable(message) + "\n";
  sim::writeAll(STDERR_FILENO, line);
}

std::optional<int> runStage(const std::function<void()>& stage, const std::string* serverOf) {
  try {
    stage();
  } catch (const sim::ScenarioError& error) {
    printError(error.what());
    return kExitBadInput;
  } catch (const sim::OutputError& error) {
    printError(error.what());
    return kExitFailed;
  } catch (const std::invalid_argument& error) {
    // The devices and the PEI platform refuse a layout they cannot be built
    // from with std::invalid_argument; the scenario's readers catch what they
    // can name by key, and this catches the rest.
    if (serverOf == nullptr) {
      printError(std::string("internal error: ") + error.what());
      return kExitFailed;
    }
    printError(*serverOf + ": the server cannot be built (" + error.what() + ")");
    return kExitBadInput;
  } catch (const std::exception& error) {
    printError(std::string("internal error: ") + error.what());
    return kExitFailed;
  }
  return std::nullopt;
}

int runBootCommand(const BootOptions& options) {
  Prepared prepared;
  if (const auto failed = runStage([&] { prepare(options, prepared); })) return *failed;

  sim::RunResult result;
  const auto booted = runStage(
      [&] {
        // Each boot's report shows the EV store it left, read by the
        // module's own EV code.
        sim::RunOptions run = prepared.outputs->runOptions();
        run.afterBoot = [](const sim::PagedImage& nvram, sim::BootRecord& boot) { boot.ev = listEvStore(nvram); };
        run.maxBoots = options.boots;
        // The final NVRAM is copied out only to be saved.
        run.keepFinalState = prepared.machine != nullptr;
        result = runOnCpu(prepared.scenario, prepared.image ? &*prepared.image : nullptr, prepared.saved, run);
      },
      &prepared.scenario.source);
  if (booted) return *booted;

  const auto written = runStage([&] {
    const std::string json = prepared.json->none() ? "" : jsonText(sim::renderJson(result.report));
    const std::string text = prepared.json->toStandardOutput()
                                 ? json
                                 : sim::renderText(result.report, ::isatty(STDOUT_FILENO) == 1) +
                                       prepared.outputs->profileText(result.report);
    const std::string png = prepared.screen->none() || result.report.boots.empty() ? "" : screenPng(result.report);
    prepared.json->prepare(json);
    prepared.screen->prepare(png);
    prepared.outputs->prepare(result.report);
    if (prepared.machine) prepared.machine->save(result.finalState.nvram, result.finalState.cmos);
    prepared.json->commit(json);
    prepared.screen->commit(png);
    prepared.outputs->commit();
    if (const int error = sim::writeAll(STDOUT_FILENO, text)) {
      sim::throwOutputError("standard output", "cannot be written", error);
    }
  });
  if (written) return *written;
  return kExitSimulated;
}

}  // namespace tvx::cli
