// [[default_cmos_image]]: CMOS default images ("$CMS") in the flash areas
// where the module looks for them: a UINT16 count and the bytes for CMOS
// 0x10, 0x11, ... An image in the user-defined area also marks the
// user-defined defaults present.
#include <stdexcept>

#include "sim/boot/ScenarioTables.h"

namespace tvx::sim {

void readDefaultCmosImageTable(const ScenarioReader& reader, const toml::node& node, Scenario& scenario) {
  const toml::array& list = reader.asArray(node, "default_cmos_image");
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::string path = "default_cmos_image[" + std::to_string(i) + "]";
    const toml::table& entry = reader.tableAt(list, i, path);
    reader.checkKeys(entry, path, {"area", "offset", "bytes"});
    const DefaultImageArea& area = readImageArea(reader, entry, path, "default_binary");
    std::vector<uint8_t> image;
    try {
      image = encodeCmosImage(reader.writeBytes(entry, path));
    } catch (const std::invalid_argument& error) {
      reader.fail("'" + path + "': " + error.what());
    }
    placeAreaImage(reader, entry, path, area, image, scenario);
  }
}

}  // namespace tvx::sim
