// [[default_nvram_image]]: default NVRAM images ("$NVH") in the flash areas
// of the default configuration. Each entry writes "$NVH", a UINT16 entry
// count and per entry a UINT16 NVRAM offset, a UINT8 length and the bytes,
// at `offset` in its area. An image in the user-defined area also marks the
// user-defined defaults present (the area's first byte, 1). EV images
// ("$EVS") are [[default_ev_image]]'s.
#include "sim/boot/ScenarioTables.h"

namespace tvx::sim {

void readDefaultNvramImageTable(const ScenarioReader& reader, const toml::node& node, Scenario& scenario) {
  const toml::array& list = reader.asArray(node, "default_nvram_image");
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::string path = "default_nvram_image[" + std::to_string(i) + "]";
    const toml::table& entry = reader.tableAt(list, i, path);
    reader.checkKeys(entry, path, {"area", "offset", "entry"});
    const DefaultImageArea& area = readImageArea(reader, entry, path, "default_binary");
    const std::vector<uint8_t> image = encodeNvramImage(readNvramDefaultList(reader, entry, "entry", path));
    placeAreaImage(reader, entry, path, area, image, scenario);
  }
}

}  // namespace tvx::sim
