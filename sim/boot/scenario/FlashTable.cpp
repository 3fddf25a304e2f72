// [flash]: the flash image, a fill and writes placed by offset or address.
#include "sim/boot/ScenarioTables.h"

namespace tvx::sim {

void readFlashTable(const ScenarioReader& reader, const toml::node& node, Scenario& scenario) {
  ServerLayout& server = scenario.server;
  const toml::table& section = reader.asTable(node, "flash");
  reader.checkKeys(section, "flash", {"fill", "write"});
  if (auto fill = reader.optionalInteger(section, "fill", "flash", 0xFF))
    server.flash.fill(static_cast<uint8_t>(*fill));
  reader.applyWrites(section, "flash", server.flash, kFlashBase);
}

}  // namespace tvx::sim
