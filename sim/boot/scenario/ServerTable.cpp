// [server]: the scenario's name, and the base it is built on (read before
// every table, by parseScenario).
#include "sim/boot/ScenarioTables.h"

namespace tvx::sim {

void readServerTable(const ScenarioReader& reader, const toml::node& node, Scenario& scenario) {
  const toml::table& server = reader.asTable(node, "server");
  reader.checkKeys(server, "server", {"name", "base"});
  if (auto name = reader.optionalString(server, "name", "server")) scenario.name = *name;
}

}  // namespace tvx::sim
