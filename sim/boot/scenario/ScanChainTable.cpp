// [scan_chain]: the bytes the ASIC's scan chain presents (maintenance
// switches and board straps) and when after power-on it is ready.
#include "sim/boot/ScenarioTables.h"

namespace tvx::sim {

void readScanChainTable(const ScenarioReader& reader, const toml::node& node, Scenario& scenario) {
  ScanChainLayout& chain = scenario.server.asic.scanChain;
  const toml::table& section = reader.asTable(node, "scan_chain");
  reader.checkKeys(section, "scan_chain", {"bytes", "ready_after_us"});
  if (section.get("bytes") != nullptr) {
    chain.bytes = reader.writeBytes(section, "scan_chain");
    if (chain.bytes.size() > 0x100) reader.fail("'scan_chain.bytes' holds at most 256 bytes (indexes 0-0xFF)");
  }
  if (auto ready = reader.optionalInteger(section, "ready_after_us", "scan_chain", 3'600'000'000ull)) {
    chain.readyAfterMicroseconds = *ready;
  }
}

}  // namespace tvx::sim
