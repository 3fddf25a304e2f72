// [server]: the scenario's name.
#include "sim/boot/ScenarioTables.h"

namespace tvx::sim {

void readServerTable(const ScenarioReader& reader, const toml::node& node, Scenario& scenario) {
  const toml::table& server = reader.asTable(node, "server");
  reader.checkKeys(server, "server", {"name"});
  if (auto name = reader.optionalString(server, "name", "server")) scenario.name = *name;
}

}  // namespace tvx::sim
