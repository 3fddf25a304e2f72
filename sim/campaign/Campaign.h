// A campaign: the cases it enumerates for one scenario, and the run of one
// case on a fresh server, judged into one result. Every campaign of the tool
// (fault injection, and those that come later) is one of these; the runner
// spreads the cases over threads and shards, the result lines merge by
// concatenation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "sim/boot/Scenario.h"
#include "sim/common/PeiAbi.h"

namespace tvx::sim {

enum class Verdict : uint8_t {
  Pass,   // the module reacted as it must
  Fail,   // it did not: a finding
  Error,  // the case could not be run (the campaign's own failure)
};

// "pass", "fail", "error"; and back.
std::string_view verdictName(Verdict verdict);
std::optional<Verdict> verdictNamed(std::string_view name);

// The name of one case, stable from run to run: its id ("AllocatePool#3")
// and the group its totals are counted under ("AllocatePool").
struct CaseName {
  std::string id;
  std::string group;
};

struct CaseResult {
  Verdict verdict = Verdict::Pass;
  std::string outcome;      // how the (last) boot ended, e.g. "returned Not Found"
  std::string detail;       // what was checked or what went wrong, one line
  uint64_t executions = 1;  // boots the case ran
};

// The cases of a campaign for one scenario.
class CampaignPlan {
 public:
  virtual ~CampaignPlan() = default;
  virtual std::size_t caseCount() const = 0;
  virtual CaseName caseName(std::size_t index) const = 0;
  // Runs case `index` on a server of its own and judges it. Called from
  // several threads at once; never throws for what a boot does.
  virtual CaseResult runCase(std::size_t index) const = 0;
};

class Campaign {
 public:
  virtual ~Campaign() = default;
  // The name on the command line and in the result lines ("faults").
  virtual std::string_view name() const = 0;
  // One line for the tool's help.
  virtual std::string_view description() const = 0;
  // Enumerates the cases for the scenario (this may boot it first). Throws
  // std::invalid_argument when the scenario's server cannot be built.
  virtual std::unique_ptr<CampaignPlan> plan(const Scenario& scenario, EFI_PEIM_ENTRY_POINT2 entry) const = 0;
};

}  // namespace tvx::sim
