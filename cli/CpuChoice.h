// The processor a command boots the module on: `--cpu host` (the default,
// the host build linked into the tool) or `--cpu emulated` (the IA32 image
// on the emulated processor), and `--image FILE` for another image than the
// one built beside the tool. Shared by `tvx boot` and `tvx diff`.
#pragma once

#include <optional>
#include <string>

#include "cli/CommandLineApp.h"
#include "sim/boot/MachineState.h"
#include "sim/boot/Runner.h"
#include "sim/boot/Scenario.h"
#include "sim/cpu/Ia32Image.h"

namespace tvx::cli {

struct CpuOptions {
  std::string cpu = "host";          // "host" or "emulated"
  std::optional<std::string> image;  // the built image when absent
};

// Adds --cpu (when withCpu) and --image to `command`.
void addCpuOptions(CLI::App& command, CpuOptions& options, bool withCpu);

// The image this build made (with its map beside it).
std::string builtImagePath();

// The image the options name, read and checked before anything boots.
// Throws sim::ScenarioError (bad input, one line) for a path that cannot be
// used, a file that is not an image the emulator runs, or an emulator
// library that cannot be loaded.
sim::Ia32Image loadImage(const CpuOptions& options);

// One run of the scenario: on the emulated processor with `image`, or on the
// host build when there is none; options as for sim::runScenario.
sim::RunResult runOnCpu(const sim::Scenario& scenario, const sim::Ia32Image* image,
                        const std::optional<sim::MachineState>& savedState, const sim::RunOptions& options = {});

}  // namespace tvx::cli
