// Profiles of a run's boots.
#include "cli/ProfileReport.h"

#include <cinttypes>
#include <cstdio>

#include "sim/profile/ProfileOutput.h"

namespace tvx::cli {

namespace {

// Every boot's call tree: a single boot's as it is, several under one root
// with a "boot N" frame each.
sim::ProfileFrame combinedRoot(const sim::RunReport& report) {
  // A lone profiled boot keeps its own root; a lone boot without a profile falls through to an
  // "all" root with no children.
  if (report.boots.size() == 1 && report.boots[0].profile) return report.boots[0].profile->root;
  sim::ProfileFrame root{"all", 1, 0, {}};
  for (std::size_t index = 0; index < report.boots.size(); ++index) {
    // The index still counts skipped boots, so profiles in the first and third boots are labelled
    // "boot 1" and "boot 3".
    if (!report.boots[index].profile) continue;
    sim::ProfileFrame boot = report.boots[index].profile->root;
    boot.name = "boot " + std::to_string(index + 1);
    // The root has no time of its own: its total is the sum over the profiled boots, so 1500 ns
    // and 500 ns give 2000.
    root.inclusiveNanoseconds += boot.inclusiveNanoseconds;
    root.children.push_back(std::move(boot));
  }
  return root;
}

}  // namespace

std::string profileText(const sim::RunReport& report) {
  std::string text;
  for (std::size_t index = 0; index < report.boots.size(); ++index) {
    const sim::BootRecord& boot = report.boots[index];
    // When no boot has a profile, the result is an empty string.
    if (!boot.profile) continue;
    text += "\nProfile of boot " + std::to_string(index + 1) + ":\n";
    text += sim::renderProfileText(boot.steps, *boot.profile, boot.modelledNanoseconds);
  }
  return text;
}

std::string foldedStacks(const sim::RunReport& report) {
  // Makes the same exception as combinedRoot(), so a single boot's stacks carry no boot label.
  if (report.boots.size() == 1 && report.boots[0].profile) {
    return sim::renderFoldedStacks(report.boots[0].profile->root);
  }
  std::string text;
  for (std::size_t index = 0; index < report.boots.size(); ++index) {
    if (report.boots[index].profile) {
      text += sim::renderFoldedStacks(report.boots[index].profile->root, "boot " + std::to_string(index + 1));
    }
  }
  return text;
}

std::string flameGraphSvg(const sim::RunReport& report) {
  const sim::ProfileFrame root = combinedRoot(report);
  char total[48];
  // Integer arithmetic keeps every nanosecond, and %03 pads the remainder: 5007 ns prints as
  // "5.007 us".
  std::snprintf(total, sizeof total, "%" PRIu64 ".%03" PRIu64 " us", root.inclusiveNanoseconds / 1000,
                root.inclusiveNanoseconds % 1000);
  return sim::renderFlameGraphSvg(root, "TvxInitPeim on " + report.scenarioName + ": modelled time " + total);
}

}  // namespace tvx::cli
