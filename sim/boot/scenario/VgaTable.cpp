// [vga]: the ASIC's video function as it comes out of reset.
#include "sim/boot/ScenarioTables.h"

namespace tvx::sim {

void readVgaTable(const ScenarioReader& reader, const toml::node& node, Scenario& scenario) {
  VgaLayout& vga = scenario.server.vga;
  const toml::table& section = reader.asTable(node, "vga");
  reader.checkKeys(section, "vga", {"cold_reset_mask_reads"});
  if (auto reads = reader.optionalInteger(section, "cold_reset_mask_reads", "vga", 0xFFFFFFFF)) {
    vga.coldResetMaskReads = *reads;
  }
}

}  // namespace tvx::sim
