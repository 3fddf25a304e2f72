// Running a scenario: a loop of boots of one server, carrying what survives
// a power cycle or a warm reset from each boot to the next.
#include "sim/boot/Runner.h"

#include <utility>

#include "sim/boot/BootSession.h"
#include "sim/boot/ConfigurationPath.h"

namespace tvx::sim {

namespace {

constexpr uint8_t kResetSequenceNibble = 0x0F;
// Reset-cause word: nonzero when the management processor caused the reset,
// bit 1 set for a warm one.
constexpr uint16_t kManagementProcessorColdReset = 0x0001;

// How the server comes up again after `boot`, or nullopt when the run ends
// there.
enum class Restart { PowerCycle, WarmReset };

std::optional<Restart> restartAfter(const BootRecord& boot, unsigned& warmResetsLeft) {
  if (boot.outcome == BootOutcome::PowerCycle) return Restart::PowerCycle;
  if (boot.outcome == BootOutcome::Returned && warmResetsLeft > 0) {
    --warmResetsLeft;
    return Restart::WarmReset;
  }
  return std::nullopt;
}

// The ASIC counts the host resets of one reset sequence in the register's
// low nibble, which only a power cycle brings back to 0.
uint8_t nextResetSequence(uint8_t current, Restart restart) {
  const uint8_t high = current & static_cast<uint8_t>(~kResetSequenceNibble);
  if (restart == Restart::PowerCycle) return high;
  const uint8_t count = current & kResetSequenceNibble;
  return static_cast<uint8_t>(high | (count % kResetSequenceNibble + 1));
}

}  // namespace

RunResult runScenario(const Scenario& scenario, EFI_PEIM_ENTRY_POINT2 entry,
                      const std::optional<MachineState>& savedState, const RunOptions& options) {
  return runScenarioWith(scenario, savedState, options, {}, [&](BootSession& session) { return session.boot(entry); });
}

RunResult runScenarioWith(const Scenario& scenario, const std::optional<MachineState>& savedState,
                          const RunOptions& options, ModuleMemory moduleMemory,
                          const std::function<BootRecord(BootSession&)>& boot) {
  RunResult result;
  result.report.scenarioName = scenario.name;
  result.report.scenarioSource = scenario.source;

  // Later boots run on a copy of the scenario that carries what the boot
  // before left in the hardware that survives it.
  Scenario restarted;
  const Scenario* current = &scenario;
  // The saved state is the first boot's start only.
  const std::optional<MachineState> none;
  const std::optional<MachineState>* start = &savedState;
  unsigned warmResetsLeft = scenario.warmResets;
  const unsigned boots = options.maxBoots == 0 ? 1 : options.maxBoots;
  for (unsigned number = 1;; ++number) {
    BootSession session(*current, *start, MessageDecoding::Text, options.calls, moduleMemory);
    if (options.trace != nullptr) session.trace(*options.trace, options.traceFilter, number);
    BootRecord record = boot(session);
    const bool firstPass = (current->server.asic.resetSequence & kResetSequenceNibble) == 0;
    record.path = std::string(configurationPathName(configurationPathOf(record, firstPass)));
    for (PcdValue& pcd : record.pcds) pcd.name = scenario.pcdName(pcd.space, pcd.token);
    const std::optional<Restart> restart = restartAfter(record, warmResetsLeft);
    const bool last = !restart || number == boots;
    if (options.afterBoot) options.afterBoot(std::as_const(session.server()).nvram(), record);
    // The NVRAM as one contiguous copy only for a caller who keeps it.
    if (last && options.keepFinalState) result.finalState = session.state();
    result.report.boots.push_back(std::move(record));
    if (last) break;

    if (current == &scenario) {
      restarted = scenario;
      current = &restarted;
    }
    // The next boot starts from the NVRAM and CMOS this one left.
    session.carryStateInto(restarted.server);
    start = &none;
    // The power comes back to stay.
    restarted.server.powerLossBeforeNvramWrite = 0;
    restarted.server.asic.resetSequence = nextResetSequence(restarted.server.asic.resetSequence, *restart);
    // The reset causes the next boot finds: the management processor's cold
    // reset after its power cycle, the south bridge's warm reset.
    if (*restart == Restart::WarmReset) {
      restarted.server.keptVideo = session.server().vga().state();
      restarted.server.asic.resetCause = 0;
      restarted.server.asic.southBridgeWarmReset = true;
    } else {
      restarted.server.keptVideo.reset();
      restarted.server.asic.resetCause = kManagementProcessorColdReset;
      restarted.server.asic.southBridgeWarmReset = false;
    }
  }
  return result;
}

}  // namespace tvx::sim
