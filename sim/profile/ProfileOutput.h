// The three renderings of a call profile: the text the tool prints
// (the step table by modelled time with each step's share, then the ten
// functions with the most inclusive time, with their exclusive time), folded stacks weighted by
// modelled nanoseconds (the plain input of the common flame-graph tools),
// and a self-contained SVG flame graph with a tooltip on every frame.
#pragma once

#include <string>
#include <vector>

#include "sim/profile/CallProfile.h"

namespace tvx::sim {

std::string renderProfileText(const std::vector<StepCost>& steps, const CallProfile& profile,
                              uint64_t totalNanoseconds);

// One line per call path with exclusive time: "a;b;c 1234". `prefix`, when
// not empty, is a frame put below every path ("boot 2").
std::string renderFoldedStacks(const ProfileFrame& root, const std::string& prefix = "");

// The flame graph of `root` (the root at the bottom, callees above their
// callers, widths by inclusive modelled time).
std::string renderFlameGraphSvg(const ProfileFrame& root, const std::string& title);

}  // namespace tvx::sim
