// [ppis]: which of the other platform modules' PPIs exist.
#include "sim/boot/ScenarioTables.h"

namespace tvx::sim {

// Each key overrides one flag and an absent key leaves its flag as it was, so stall = false clears
// stallPpi alone. A further PPI needs its key both in the checkKeys list and in a line that reads
// it.
void readPpisTable(const ScenarioReader& reader, const toml::node& node, Scenario& scenario) {
  PlatformConfig& platform = scenario.platform;
  const toml::table& section = reader.asTable(node, "ppis");
  reader.checkKeys(section, "ppis", {"pcd", "stall", "platform_topology", "pci_topology", "device_config"});
  if (auto v = reader.optionalBool(section, "pcd", "ppis")) platform.pcdPpi = *v;
  if (auto v = reader.optionalBool(section, "stall", "ppis")) platform.stallPpi = *v;
  if (auto v = reader.optionalBool(section, "platform_topology", "ppis")) platform.platformTopologyPeiPpi = *v;
  if (auto v = reader.optionalBool(section, "pci_topology", "ppis")) platform.pciTopologyPpi = *v;
  if (auto v = reader.optionalBool(section, "device_config", "ppis")) platform.deviceConfigPpi = *v;
}

}  // namespace tvx::sim
