// `tvx diff [SCENARIO...] [--image FILE]`: boots each scenario (the default
// server when none is given) on the host build and on the IA32 image under
// the emulated processor, and compares the two boots (see
// sim/cpu/CpuComparison.h for what is compared).
#pragma once

#include <string>
#include <vector>

#include "cli/CpuChoice.h"

namespace tvx::cli {

struct DiffOptions {
  std::vector<std::string> scenarios;
  CpuOptions cpu;  // --image only
};

// The difference exit status: some scenario booted differently.
inline constexpr int kExitDifferent = 1;

// Reads every scenario and the image before the first boot; prints one
// line per scenario that agrees and the first difference, with what came
// before it, of each that does not. 0 when all agree, kExitDifferent when
// one does not, kExitBadInput for input that cannot be used.
int runDiffCommand(const DiffOptions& options);

}  // namespace tvx::cli
