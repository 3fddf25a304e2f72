// [management_processor]: how the management processor hands over the EV
// store and whether it marks the store busy at power-on.
#include "sim/boot/ScenarioTables.h"

namespace tvx::sim {

void readManagementProcessorTable(const ScenarioReader& reader, const toml::node& node, Scenario& scenario) {
  ManagementProcessorLayout& processor = scenario.server.managementProcessor;
  const std::string path = "management_processor";
  const toml::table& section = reader.asTable(node, path);
  reader.checkKeys(section, path, {"busy_polls", "never_free", "ev_store_busy"});
  const auto busyPolls = reader.optionalInteger(section, "busy_polls", path, 0xFFFFFFFF);
  if (busyPolls) processor.busyPolls = static_cast<uint32_t>(*busyPolls);
  if (auto neverFree = reader.optionalBool(section, "never_free", path)) processor.neverFree = *neverFree;
  if (processor.neverFree && processor.busyPolls != 0)
    reader.fail("'" + path + ".busy_polls' must be 0 when 'never_free' is true");
  if (auto busy = reader.optionalBool(section, "ev_store_busy", path)) processor.evStoreBusy = *busy;
}

}  // namespace tvx::sim
