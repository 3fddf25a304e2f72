// What --profile prints and --profile-folded and --profile-svg write for a
// run: each boot's step table and top functions, its folded stacks and its
// flame graph (boots after the first under a "boot N" frame of their own).
#pragma once

#include <string>

#include "sim/boot/BootReport.h"

namespace tvx::cli {

std::string profileText(const sim::RunReport& report);
std::string foldedStacks(const sim::RunReport& report);
std::string flameGraphSvg(const sim::RunReport& report);

}  // namespace tvx::cli
