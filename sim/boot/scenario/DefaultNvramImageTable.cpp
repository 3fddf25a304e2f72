// [[default_nvram_image]]: default NVRAM images ("$NVH") in the flash areas
// of the default configuration. Each entry writes "$NVH", a UINT16 entry
// count and per entry a UINT16 NVRAM offset, a UINT8 length and the bytes,
// at `offset` in its area. An image in the user-defined area also marks the
// user-defined defaults present (the area's first byte, 1). EV images
// ("$EVS") are [[default_ev_image]]'s.
#include <algorithm>

#include "sim/boot/ScenarioTables.h"
#include "sim/boot/scenario/DefaultImageAreas.h"

namespace tvx::sim {

namespace {

void putLittleEndian(std::vector<uint8_t>& image, uint64_t value, unsigned bytes) {
  for (unsigned i = 0; i < bytes; ++i) image.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

std::vector<uint8_t> encodeNvramImage(const ScenarioReader& reader, const toml::table& entry, const std::string& path) {
  std::vector<uint8_t> image = {'$', 'N', 'V', 'H'};
  const toml::array* entries = reader.array(entry, "entry", path);
  putLittleEndian(image, entries != nullptr ? entries->size() : 0, 2);
  for (std::size_t k = 0; entries != nullptr && k < entries->size(); ++k) {
    const std::string where = path + ".entry[" + std::to_string(k) + "]";
    const toml::table& write = reader.tableAt(*entries, k, where);
    reader.checkKeys(write, where, {"offset", "bytes", "text"});
    auto offset = reader.optionalInteger(write, "offset", where, 0xFFFF);
    if (!offset) reader.fail("'" + where + "' needs 'offset'");
    const std::vector<uint8_t> bytes = reader.writeBytes(write, where);
    if (bytes.empty() || bytes.size() > 0xFF) reader.fail("'" + where + "' must hold 1 to 255 bytes");
    putLittleEndian(image, *offset, 2);
    putLittleEndian(image, bytes.size(), 1);
    image.insert(image.end(), bytes.begin(), bytes.end());
  }
  return image;
}

}  // namespace

void readDefaultNvramImageTable(const ScenarioReader& reader, const toml::node& node, Scenario& scenario) {
  const toml::array& list = reader.asArray(node, "default_nvram_image");
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::string path = "default_nvram_image[" + std::to_string(i) + "]";
    const toml::table& entry = reader.tableAt(list, i, path);
    reader.checkKeys(entry, path, {"area", "offset", "entry"});
    const std::string name = reader.optionalString(entry, "area", path).value_or("default_binary");
    const DefaultImageArea* area = findDefaultImageArea(name);
    if (area == nullptr)
      reader.fail("'" + path + ".area' must be \"built_in\", \"default_binary\" or \"user_defaults\"");
    const uint64_t offset = reader.optionalInteger(entry, "offset", path, area->length).value_or(0);
    const std::vector<uint8_t> image = encodeNvramImage(reader, entry, path);
    if (offset + image.size() > area->length) reader.fail("'" + path + "' runs past the end of its area");

    placeDefaultImage(scenario.server.flash, *area, offset, image);
  }
}

}  // namespace tvx::sim
