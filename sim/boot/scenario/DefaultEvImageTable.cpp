// [[default_ev_image]]: default EV images ("$EVS") in the flash areas where
// the module looks for them. An image in the user-defined area also marks
// the user-defined defaults present (the area's first byte, 1).
#include <stdexcept>

#include "sim/boot/ScenarioTables.h"

namespace tvx::sim {

void readDefaultEvImageTable(const ScenarioReader& reader, const toml::node& node, Scenario& scenario) {
  const toml::array& list = reader.asArray(node, "default_ev_image");
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::string path = "default_ev_image[" + std::to_string(i) + "]";
    const toml::table& entry = reader.tableAt(list, i, path);
    reader.checkKeys(entry, path, {"area", "offset", "ev"});
    const DefaultImageArea& area = readImageArea(reader, entry, path, "built_in");
    std::vector<uint8_t> image;
    try {
      image = encodeDefaultEvImage(readEvList(reader, entry, path));
    } catch (const std::invalid_argument& error) {
      reader.fail("'" + path + "': " + error.what());
    }
    placeAreaImage(reader, entry, path, area, image, scenario);
  }
}

}  // namespace tvx::sim
