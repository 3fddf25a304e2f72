// [[flash_image]]: a flash area's default images from a file, placed from
// the area's first byte (the user-defined area's flag byte): either `file`,
// an image file as `tvx image build` writes it, or `defaults`, the readable
// description it is built from, built here the same way. Paths are relative
// to the scenario's directory; the embedded default server's come with it.
#include "sim/boot/DefaultImagesFile.h"
#include "sim/boot/ScenarioTables.h"

namespace tvx::sim {

void readFlashImageTable(const ScenarioReader& reader, const toml::node& node, Scenario& scenario) {
  const toml::array& list = reader.asArray(node, "flash_image");
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::string path = "flash_image[" + std::to_string(i) + "]";
    const toml::table& entry = reader.tableAt(list, i, path);
    reader.checkKeys(entry, path, {"area", "file", "defaults"});
    const DefaultImageArea& area = readImageArea(reader, entry, path, "default_binary");
    const std::optional<std::string> file = reader.optionalString(entry, "file", path);
    const std::optional<std::string> defaults = reader.optionalString(entry, "defaults", path);
    if (file.has_value() == defaults.has_value()) reader.fail("'" + path + "' needs either 'file' or 'defaults'");

    const uint64_t base = areaFileBase(area);
    const uint64_t room = area.base + area.length - base;
    std::vector<uint8_t> image;
    if (file) {
      image = reader.readFile(*file, room);
    } else {
      const std::vector<uint8_t> text = reader.readFile(*defaults, kDefaultImagesFileLimit);
      const std::string name = reader.fileName(*defaults);
      // The description's check builds the image: that one is placed.
      const DefaultImages images =
          parseDefaultImages(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), name, &image);
      if (images.area != &area) {
        reader.fail("'" + path + ".defaults' describes the " + std::string(images.area->name) + " area, not " +
                    std::string(area.name));
      }
    }
    scenario.server.flash.write(base - kFlashBase, image);
  }
}

}  // namespace tvx::sim
