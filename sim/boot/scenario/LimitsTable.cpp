// [limits]: when a boot counts as hung (virtual time, accesses) and the PEI
// pool's budget.
#include "sim/boot/ScenarioTables.h"

namespace tvx::sim {

void readLimitsTable(const ScenarioReader& reader, const toml::node& node, Scenario& scenario) {
  const toml::table& section = reader.asTable(node, "limits");
  reader.checkKeys(section, "limits", {"time_us", "accesses", "pool_bytes"});
  if (auto v = reader.optionalInteger(section, "time_us", "limits", ~uint64_t{0} >> 1))
    scenario.server.limits.timeLimitMicroseconds = *v;
  if (auto v = reader.optionalInteger(section, "accesses", "limits", ~uint64_t{0} >> 1))
    scenario.server.limits.accessBudget = *v;
  if (auto v = reader.optionalInteger(section, "pool_bytes", "limits", 0xFFFFFFFF))
    scenario.poolBudgetBytes = static_cast<std::size_t>(*v);
}

}  // namespace tvx::sim
