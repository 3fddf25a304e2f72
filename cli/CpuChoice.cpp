// --cpu and --image, and the run on the chosen processor.
#include "cli/CpuChoice.h"

#include <CLI/CLI.hpp>

#include "sim/cpu/EmulatedBoot.h"
#include "sim/cpu/UnicornLibrary.h"

// The module's entry point, linked in from the firmware.
extern "C" EFI_STATUS EFIAPI _ModuleEntryPoint(EFI_PEI_FILE_HANDLE FileHandle, const EFI_PEI_SERVICES** PeiServices);

namespace tvx::cli {

void addCpuOptions(CLI::App& command, CpuOptions& options, bool withCpu) {
  if (withCpu) {
    command
        .add_option("--cpu", options.cpu,
                    "Processor to boot on: host (the host build, the default) or emulated (the IA32 image)")
        ->check(CLI::IsMember({"host", "emulated"}))
        ->type_name("CPU");
  }
  command
      .add_option("--image", options.image,
                  "IA32 image for the emulated processor (default: the one built beside tvx); its .map must lie beside "
                  "it")
      ->type_name("FILE");
}

std::string builtImagePath() {
  return TVX_IA32_IMAGE_FILE;
}

sim::Ia32Image loadImage(const CpuOptions& options) {
  const std::string path = options.image.value_or(builtImagePath());
  try {
    // The emulator is loaded before the image is read: without it nothing
    // can boot, whatever the image.
    sim::unicornLibrary();
    return sim::loadIa32Image(path);
  } catch (const sim::ImageError& error) {
    throw sim::ScenarioError(error.what());
  } catch (const sim::UnicornMissing& error) {
    throw sim::ScenarioError(error.what());
  }
}

sim::RunResult runOnCpu(const sim::Scenario& scenario, const sim::Ia32Image* image,
                        const std::optional<sim::MachineState>& savedState, const sim::RunOptions& options) {
  if (image != nullptr) {
    sim::EmulatedRunOptions emulated;
    emulated.run = options;
    return sim::runScenarioEmulated(scenario, *image, savedState, emulated);
  }
  return sim::runScenario(scenario, _ModuleEntryPoint, savedState, options);
}

}  // namespace tvx::cli
