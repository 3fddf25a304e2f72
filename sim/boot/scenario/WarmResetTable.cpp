// [warm_reset]: warm resets the platform makes after boots that return.
// Each keeps the ASIC's reset sequence (its nibble advances and is never 0),
// the NVRAM, the CMOS and the video memory, so that the next boot is a
// later PEI pass of the same sequence.
#include "sim/boot/ScenarioTables.h"

namespace tvx::sim {

void readWarmResetTable(const ScenarioReader& reader, const toml::node& node, Scenario& scenario) {
  const std::string path = "warm_reset";
  const toml::table& section = reader.asTable(node, path);
  reader.checkKeys(section, path, {"count"});
  scenario.warmResets = static_cast<unsigned>(reader.optionalInteger(section, "count", path, 1000).value_or(0));
}

}  // namespace tvx::sim
