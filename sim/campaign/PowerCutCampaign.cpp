// The power-cut campaign's plan: one case per persistent write of the
// uncut boots and per way it can fail, in write order (lost, lands, then
// torn for a write that brings more than one byte to its store).
#include "sim/campaign/PowerCutCampaign.h"

#include <exception>
#include <vector>

#include "sim/boot/BootSession.h"
#include "sim/campaign/PowerCutOracle.h"

namespace tvx::sim {

namespace {

// The most boots one chain takes: the uncut boots' power cycles and the
// boots after a cut that converge on them.
constexpr std::size_t kMaxBoots = 6;

struct CutTarget {
  uint64_t write;  // from 1
  CutVariant variant;
  uint32_t tornBytes = 0;  // torn: the bytes that land, half of those the write brings to the store
};

// Boots the server from its start on through its power cycles: at most
// `maxBoots` boots, ending at the first that does not end in a power cycle.
// With a target the power is cut at that write of the chain, counted over
// its boots; recordWrites keeps every write's place.
BootChain bootChain(const Scenario& scenario, EFI_PEIM_ENTRY_POINT2 entry, const std::optional<CutTarget>& target,
                    std::size_t maxBoots, std::vector<PersistentWrite>* recordWrites) {
  BootChain chain;
  std::optional<MachineState> state;
  uint64_t writesBefore = 0;
  for (std::size_t number = 1; number <= maxBoots; ++number) {
    BootSession session(scenario, state, MessageDecoding::Text, CallRecorder::Detail::Off);
    PowerCut cut(session.machine());
    const bool cutHere = target && chain.cutBoot == 0;
    cut.arm(cutHere ? target->write - writesBefore : 0, target ? target->variant : CutVariant::Lost,
            recordWrites != nullptr, target ? target->tornBytes : 0);
    session.server().setPowerCut(&cut);
    chain.boots.push_back(session.boot(entry));
    session.server().setPowerCut(nullptr);
    chain.after.push_back(session.state());
    state = chain.after.back();
    if (recordWrites != nullptr)
      recordWrites->insert(recordWrites->end(), cut.recorded().begin(), cut.recorded().end());
    if (cut.cut()) chain.cutBoot = number;
    writesBefore += cut.writes();
    if (chain.boots.back().outcome != BootOutcome::PowerCycle) break;
  }
  return chain;
}

class PowerCutPlan final : public CampaignPlan {
 public:
  PowerCutPlan(const Scenario& scenario, EFI_PEIM_ENTRY_POINT2 entry) : scenario_(scenario), entry_(entry) {
    uncut_.start = BootSession(scenario_).state();
    uncut_.chain = bootChain(scenario_, entry_, std::nullopt, kMaxBoots, &uncut_.writes);
    for (const BootRecord& boot : uncut_.chain.boots) {
      for (const LoggedAssertion& assertion : boot.asserts) uncut_.assertions.push_back(assertionText(assertion));
      uncut_.faults.insert(uncut_.faults.end(), boot.faults.begin(), boot.faults.end());
    }
    const PreservedField& store = preservedFields().back();
    const std::vector<uint8_t>& first = uncut_.start.nvram;
    const std::vector<uint8_t>& last = uncut_.chain.after.back().nvram;
    uncut_.keepsVariableStore =
        first.size() >= store.end && last.size() >= store.end &&
        std::equal(first.begin() + store.first, first.begin() + store.end, last.begin() + store.first);
    for (uint64_t k = 1; k <= uncut_.writes.size(); ++k) {
      targets_.push_back({k, CutVariant::Lost});
      targets_.push_back({k, CutVariant::Lands});
      // Torn where two bytes or more reach the store: a block that runs
      // into a locked region brings only the bytes outside it.
      if (const uint32_t bytes = uncut_.writes[k - 1].bytes; bytes > 1)
        targets_.push_back({k, CutVariant::Torn, bytes / 2});
    }
  }

  std::size_t caseCount() const override { return targets_.size(); }

  CaseName caseName(std::size_t index) const override {
    const CutTarget& target = targets_.at(index);
    const std::string variant(cutVariantName(target.variant));
    return {variant + "#" + std::to_string(target.write), variant};
  }

  CaseResult runCase(std::size_t index) const override {
    const CutTarget& target = targets_.at(index);
    try {
      // Two boots past the cut, whichever boot of the chain it falls in.
      const BootChain cut = bootChain(scenario_, entry_, target, kMaxBoots, nullptr);
      return judgeCutChain(uncut_, cut, target.write, target.variant);
    } catch (const std::exception& error) {
      return CaseResult{Verdict::Fail, "simulation failed",
                        caseName(index).id + ": the simulation failed: " + error.what(), 1};
    }
  }

 private:
  Scenario scenario_;
  EFI_PEIM_ENTRY_POINT2 entry_;
  UncutChain uncut_;
  std::vector<CutTarget> targets_;
};

class PowerCutCampaign final : public Campaign {
 public:
  std::string_view name() const override { return "power-cut"; }
  std::string_view description() const override {
    return "Cut the power at every NVRAM and CMOS write of the scenario's boots (the write lost, landed or torn), "
           "boot on, and check that the configuration is trusted again and the preserved fields survive";
  }
  std::unique_ptr<CampaignPlan> plan(const Scenario& scenario, EFI_PEIM_ENTRY_POINT2 entry) const override {
    return std::make_unique<PowerCutPlan>(scenario, entry);
  }
};

}  // namespace

const Campaign& powerCutCampaign() {
  static const PowerCutCampaign campaign;
  return campaign;
}

}  // namespace tvx::sim
