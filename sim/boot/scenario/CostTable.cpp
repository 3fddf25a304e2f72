// [cost]: overrides of the cost model's figures, in nanoseconds per access
// ("port_io_read_ns = 1200"); figures not given keep their documented value.
#include <string>

#include "sim/boot/ScenarioTables.h"

namespace tvx::sim {

void readCostTable(const ScenarioReader& reader, const toml::node& node, Scenario& scenario) {
  const toml::table& section = reader.asTable(node, "cost");
  for (const auto& [key, value] : section) {
    const std::optional<CostFigure> figure = costFigure(key.str());
    if (!figure) reader.fail("unknown key '" + ScenarioReader::join("cost", key.str()) + "'");
    const uint64_t ns = reader.integer(value, ScenarioReader::join("cost", key.str()), 0xFFFFFFFF);
    scenario.server.cost.ns[static_cast<std::size_t>(figure->path)][figure->write ? 1 : 0] = static_cast<uint32_t>(ns);
  }
}

}  // namespace tvx::sim
