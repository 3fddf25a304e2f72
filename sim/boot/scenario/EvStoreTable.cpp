// [ev_store]: an initialised EV store in NVRAM (area size word, records,
// checksum word), applied over [nvram].
#include <stdexcept>

#include "sim/boot/ScenarioTables.h"

namespace tvx::sim {

void readEvStoreTable(const ScenarioReader& reader, const toml::node& node, Scenario& scenario) {
  const std::string path = "ev_store";
  const toml::table& section = reader.asTable(node, path);
  reader.checkKeys(section, path, {"size", "ev"});
  const uint64_t size = reader.optionalInteger(section, "size", path, 0xFFFFFFFF).value_or(kEvAreaMaxSize);
  if (size < 0x10 || size > kEvAreaMaxSize) reader.fail("'" + path + ".size' must be an integer from 0x10 to 0xF000");
  try {
    writeEvStore(scenario.server.nvram, static_cast<uint32_t>(size), readEvList(reader, section, path));
  } catch (const std::invalid_argument& error) {
    reader.fail("'" + path + "': " + error.what());
  }
}

}  // namespace tvx::sim
