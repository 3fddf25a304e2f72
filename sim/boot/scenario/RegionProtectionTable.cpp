// [region_protection]: the ASIC's NVRAM region descriptors and freeze bit at
// power-on, as a descriptor register holds them.
#include <sstream>

#include "sim/boot/ScenarioTables.h"

namespace tvx::sim {

void readRegionProtectionTable(const ScenarioReader& reader, const toml::node& node, Scenario& scenario) {
  RegionProtectionLayout& protection = scenario.server.asic.protection;
  const toml::table& section = reader.asTable(node, "region_protection");
  reader.checkKeys(section, "region_protection", {"frozen", "descriptors"});
  if (auto frozen = reader.optionalBool(section, "frozen", "region_protection")) protection.frozen = *frozen;
  const toml::array* list = reader.array(section, "descriptors", "region_protection");
  if (list == nullptr) return;
  // A given list replaces the descriptors whole, so an empty one leaves none, while an absent one
  // returned above and kept them.
  protection.descriptors.clear();
  bool seen[4] = {};
  for (std::size_t i = 0; i < list->size(); ++i) {
    const std::string what = "region_protection.descriptors[" + std::to_string(i) + "]";
    const auto value = static_cast<uint32_t>(reader.integer(*list->get(i), what, 0xFFFFFFFF));
    // Bits 24-28 hold the region number: 0x02000000 names region 2. The five bits can reach 31, so
    // the range check has to come before the index is used on the four-element seen array.
    const unsigned index = (value >> 24) & 0x1F;
    if (index > 3) reader.fail("'" + what + "' names region " + std::to_string(index) + "; the ASIC has regions 0-3");
    if (seen[index]) reader.fail("'" + what + "' names region " + std::to_string(index) + " a second time");
    seen[index] = true;
    // The register value is kept unchanged and in list order, not sorted by region.
    protection.descriptors.push_back(value);
  }
}

}  // namespace tvx::sim
