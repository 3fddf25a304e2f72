// [[default_asset_tag_image]]: asset-tag default images ("$AST") in the
// flash areas where the default configuration looks for them: the
// set-signature flag, the text's length and the text.
#include <stdexcept>

#include "sim/boot/ScenarioTables.h"

namespace tvx::sim {

void readDefaultAssetTagImageTable(const ScenarioReader& reader, const toml::node& node, Scenario& scenario) {
  const toml::array& list = reader.asArray(node, "default_asset_tag_image");
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::string path = "default_asset_tag_image[" + std::to_string(i) + "]";
    const toml::table& entry = reader.tableAt(list, i, path);
    reader.checkKeys(entry, path, {"area", "offset", "set_signature", "bytes", "text"});
    const DefaultImageArea& area = readImageArea(reader, entry, path, "default_binary");
    AssetTagDefault tag;
    tag.setSignature = reader.optionalBool(entry, "set_signature", path).value_or(false);
    if (entry.get("bytes") != nullptr || entry.get("text") != nullptr) tag.text = reader.writeBytes(entry, path);
    std::vector<uint8_t> image;
    try {
      image = encodeAssetTagImage(tag);
    } catch (const std::invalid_argument& error) {
      reader.fail("'" + path + "': " + error.what());
    }
    placeAreaImage(reader, entry, path, area, image, scenario);
  }
}

}  // namespace tvx::sim
