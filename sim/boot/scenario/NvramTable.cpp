// [nvram]: the NVRAM store's contents at power-on, a fill and writes.
#include "sim/boot/ScenarioTables.h"

namespace tvx::sim {

void readNvramTable(const ScenarioReader& reader, const toml::node& node, Scenario& scenario) {
  ServerLayout& server = scenario.server;
  const toml::table& section = reader.asTable(node, "nvram");
  reader.checkKeys(section, "nvram", {"fill", "write"});
  if (auto fill = reader.optionalInteger(section, "fill", "nvram", 0xFF))
    server.nvram.fill(static_cast<uint8_t>(*fill));
  reader.applyWrites(section, "nvram", server.nvram, 0);
}

}  // namespace tvx::sim
