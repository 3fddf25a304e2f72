// [root_port]: where the root port above the ASIC sits, and its bus numbers
// at power-on.
#include "sim/boot/ScenarioTables.h"

namespace tvx::sim {

// Absent keys keep the layout's values, so a table may move the port by its function alone.
void readRootPortTable(const ScenarioReader& reader, const toml::node& node, Scenario& scenario) {
  RootPortLayout& rootPort = scenario.server.rootPort;
  const toml::table& section = reader.asTable(node, "root_port");
  reader.checkKeys(section, "root_port", {"device", "function", "bus_numbers"});
  if (auto v = reader.optionalInteger(section, "device", "root_port", 31)) rootPort.device = static_cast<uint8_t>(*v);
  if (auto v = reader.optionalInteger(section, "function", "root_port", 7))
    rootPort.function = static_cast<uint8_t>(*v);
  // Checked after both keys are applied, on the resulting position: device = 31 fails if function
  // is 0 or was left at 0, while 31 with function 1 passes.
  if (rootPort.device == 31 && rootPort.function == 0)
    reader.fail("'root_port' cannot sit at 31.0: the LPC bridge does");
  if (auto v = reader.optionalInteger(section, "bus_numbers", "root_port", 0xFFFFFFFF))
    rootPort.busNumbers = static_cast<uint32_t>(*v);
}

}  // namespace tvx::sim
