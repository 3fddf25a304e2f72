// Running a scenario: one boot for now; the runner is where later boots
// (power cycles, warm resets) will be chained.
#include "sim/boot/Runner.h"

#include "sim/boot/BootSession.h"

namespace tvx::sim {

RunResult runScenario(const Scenario& scenario, EFI_PEIM_ENTRY_POINT2 entry,
                      const std::optional<MachineState>& savedState, const RunOptions& options) {
  return runScenarioWith(scenario, savedState, options, {}, [&](BootSession& session) { return session.boot(entry); });
}

RunResult runScenarioWith(const Scenario& scenario, const std::optional<MachineState>& savedState,
                          const RunOptions& options, ModuleMemory moduleMemory,
                          const std::function<BootRecord(BootSession&)>& boot) {
  BootSession session(scenario, savedState, MessageDecoding::Text, options.calls, moduleMemory);
  if (options.trace != nullptr) session.trace(*options.trace, options.traceFilter, 1);
  RunResult result;
  result.report.scenarioName = scenario.name;
  result.report.scenarioSource = scenario.source;
  result.report.boots.push_back(boot(session));
  for (PcdValue& pcd : result.report.boots.back().pcds) pcd.name = scenario.pcdName(pcd.space, pcd.token);
  result.finalState = session.state();
  if (options.afterBoot) options.afterBoot(result.finalState.nvram, result.report.boots.back());
  return result;
}

}  // namespace tvx::sim
