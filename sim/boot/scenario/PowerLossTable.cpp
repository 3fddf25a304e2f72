// [power_loss]: the power fails during the first boot, just before one of
// its host writes to the NVRAM lands (counted from 1; a block write is one
// write). The boot ends as a power cycle with the NVRAM the writes before it
// left, and the next boot finds the power back for good.
#include <limits>

#include "sim/boot/ScenarioTables.h"

namespace tvx::sim {

void readPowerLossTable(const ScenarioReader& reader, const toml::node& node, Scenario& scenario) {
  const std::string path = "power_loss";
  const toml::table& section = reader.asTable(node, path);
  reader.checkKeys(section, path, {"before_nvram_write"});
  const std::optional<uint64_t> write =
      reader.optionalInteger(section, "before_nvram_write", path, std::numeric_limits<uint32_t>::max());
  if (write == 0u) reader.fail("'" + path + ".before_nvram_write' counts from 1");
  scenario.server.powerLossBeforeNvramWrite = write.value_or(0);
}

}  // namespace tvx::sim
