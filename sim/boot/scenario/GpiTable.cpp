// [gpi]: the levels the board drives on the ASIC's general-purpose inputs.
#include "sim/boot/ScenarioTables.h"

namespace tvx::sim {

// An absent 'levels' leaves the array as it stands, while a given list replaces it whole.
void readGpiTable(const ScenarioReader& reader, const toml::node& node, Scenario& scenario) {
  auto& levels = scenario.server.asic.gpiLevels;
  const toml::table& section = reader.asTable(node, "gpi");
  reader.checkKeys(section, "gpi", {"levels"});
  const toml::array* list = reader.array(section, "levels", "gpi");
  if (list == nullptr) return;
  if (list->size() > levels.size()) reader.fail("'gpi.levels' holds at most 8 bytes (inputs 0-63)");
  // Cleared first so that a short list sets the bytes it does not reach to 0: [5] gives 5 in byte
  // 0 and 0 after it.
  levels.fill(0);
  for (std::size_t i = 0; i < list->size(); ++i) {
    levels[i] = static_cast<uint8_t>(reader.integer(*list->get(i), "gpi.levels[" + std::to_string(i) + "]", 0xFF));
  }
}

}  // namespace tvx::sim
