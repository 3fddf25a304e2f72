// The fault campaign's plan: one case per service call of the scenario's
// boot, in the order of the services, then of the calls.
#include "sim/campaign/FaultCampaign.h"

#include <exception>
#include <vector>

#include "sim/boot/BootSession.h"
#include "sim/campaign/FaultOracle.h"
#include "sim/pei/PeiEvent.h"

namespace tvx::sim {

namespace {

// Turns one counting boot of the scenario into a list of calls to fail, then replays the boot once
// per case with that call failed. The FaultPlan constructor makes the counting boot and keeps its
// record as the reference; runCase boots again with an injector aimed at one target and hands both
// boots to judgeFaultedBoot. Case numbers hold from run to run only if the scenario's boot repeats
// the same calls.
struct Booted {
  BootRecord record;
  std::vector<PeiEvent> events;
};

// Boots the scenario with the injector; a failure of the simulation itself
// (anything but the end of the boot) is passed on.
Booted bootWith(const Scenario& scenario, EFI_PEIM_ENTRY_POINT2 entry, FaultInjector& injector) {
  BootSession session(scenario);
  // Set before the boot, so that the injector counts from the first call.
  session.pei().setFaultInjector(&injector);
  Booted booted;
  booted.record = session.boot(entry);
  const auto events = session.pei().events();
  // Copied out because the session ends with this function.
  booted.events.assign(events.begin(), events.end());
  return booted;
}

class FaultPlan final : public CampaignPlan {
 public:
  FaultPlan(const Scenario& scenario, EFI_PEIM_ENTRY_POINT2 entry) : scenario_(scenario), entry_(entry) {
    FaultInjector counter;
    Booted booted = bootWith(scenario_, entry_, counter);
    reference_.record = std::move(booted.record);
    for (const PeiEvent& event : booted.events) {
      // Kept in call order, since the oracle looks up the n-th LocatePpi call at position n - 1.
      if (event.kind == PeiEventKind::LocatePpi && event.byModule) reference_.locateStatuses.push_back(*event.status);
    }
    for (std::size_t service = 0; service < kPeiServiceCount; ++service) {
      const auto which = static_cast<PeiService>(service);
      // Ordinals start at 1: a service called twice yields call 1, then call 2, and one never
      // called yields no case.
      for (uint32_t call = 1; call <= counter.calls(which); ++call) targets_.push_back({which, call});
    }
  }

  std::size_t caseCount() const override { return targets_.size(); }

  CaseName caseName(std::size_t index) const override {
    const FaultTarget& target = targets_.at(index);
    const std::string service(peiServiceName(target.service));
    return {service + "#" + std::to_string(target.ordinal), service};
  }

  // Injector and session are local and the plan's members are only read, which lets several
  // threads run cases at once.
  CaseResult runCase(std::size_t index) const override {
    FaultInjector injector(targets_.at(index));
    FaultedBoot faulted;
    try {
      Booted booted = bootWith(scenario_, entry_, injector);
      faulted.record = std::move(booted.record);
      faulted.injected = injector.injected();
      if (faulted.injected) {
        for (std::size_t i = 0; i < faulted.injected->peiEvent && i < booted.events.size(); ++i) {
          const PeiEvent& event = booted.events[i];
          // The oracle uses this count as a position in the record's status codes, to tell
          // assertions after the failed call from earlier ones.
          if (event.kind == PeiEventKind::StatusCode && event.status == 0u) ++faulted.statusCodesBefore;
        }
      }
    } catch (const std::exception& error) {
      // The simulation itself failed: the tool would have stopped here.
      const std::string call = injector.injected() ? injector.injected()->call : caseName(index).id;
      // Caught here so that it counts as a finding with one boot; left to the runner, it would
      // become an Error with none.
      return CaseResult{Verdict::Fail, "simulation failed", call + ": the simulation failed: " + error.what(), 1};
    }
    return judgeFaultedBoot(reference_, faulted);
  }

 private:
  // A copy, so the plan does not depend on the caller's scenario staying alive.
  Scenario scenario_;
  EFI_PEIM_ENTRY_POINT2 entry_;
  ReferenceBoot reference_;
  std::vector<FaultTarget> targets_;
};

class FaultCampaign final : public Campaign {
 public:
  std::string_view name() const override { return "faults"; }
  std::string_view description() const override {
    return "Boot once per service call of the scenario's boot, with that call failed, and check the module's "
           "reaction";
  }
  std::unique_ptr<CampaignPlan> plan(const Scenario& scenario, EFI_PEIM_ENTRY_POINT2 entry) const override {
    return std::make_unique<FaultPlan>(scenario, entry);
  }
};

}  // namespace

const Campaign& faultCampaign() {
  static const FaultCampaign campaign;
  return campaign;
}

}  // namespace tvx::sim
