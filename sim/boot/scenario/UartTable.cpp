// [uart.com1], [uart.com2]: the lines of the UARTs at 0x3F8 and 0x2F8: how
// many line-status reads the transmitter stays busy after each byte, and
// the peer's CTS and DSR.
#include "sim/boot/ScenarioTables.h"

namespace tvx::sim {

void readUartTable(const ScenarioReader& reader, const toml::node& node, Scenario& scenario) {
  const toml::table& section = reader.asTable(node, "uart");
  reader.checkKeys(section, "uart", {"com1", "com2"});
  for (auto [name, line] : {std::pair{"com1", &scenario.server.com1}, std::pair{"com2", &scenario.server.com2}}) {
    const std::string path = std::string("uart.") + name;
    const toml::table* port = reader.table(section, name, "uart");
    if (port == nullptr) continue;
    reader.checkKeys(*port, path, {"busy_polls", "cts", "dsr"});
    if (auto v = reader.optionalInteger(*port, "busy_polls", path, 0xFFFFFFFF)) line->busyPolls = *v;
    if (auto v = reader.optionalBool(*port, "cts", path)) line->clearToSend = *v;
    if (auto v = reader.optionalBool(*port, "dsr", path)) line->dataSetReady = *v;
  }
}

}  // namespace tvx::sim
