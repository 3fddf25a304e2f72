// [[default_ev_image]]: default EV images ("$EVS") in the flash areas where
// the module looks for them. An image in the user-defined area also marks
// the user-defined defaults present (the area's first byte, 1).
#include <map>
#include <stdexcept>

#include "sim/boot/ScenarioTables.h"

namespace tvx::sim {

namespace {

struct FlashArea {
  uint64_t base;
  uint64_t length;
};

}  // namespace

void readDefaultEvImageTable(const ScenarioReader& reader, const toml::node& node, Scenario& scenario) {
  static const std::map<std::string, FlashArea> kAreas = {{"built_in", {0xFF801000, 0xF000}},
                                                          {"default_binary", {0xFFD40000, 0x50000}},
                                                          {"user_defaults", {0xFFDA0001, 0x10000}}};
  constexpr uint64_t kUserDefaultsFlag = 0xFFDA0000;
  const toml::array& list = reader.asArray(node, "default_ev_image");
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::string path = "default_ev_image[" + std::to_string(i) + "]";
    const toml::table& entry = reader.tableAt(list, i, path);
    reader.checkKeys(entry, path, {"area", "offset", "ev"});
    const std::string areaName = reader.optionalString(entry, "area", path).value_or("built_in");
    auto area = kAreas.find(areaName);
    if (area == kAreas.end())
      reader.fail("'" + path + ".area' must be \"built_in\", \"default_binary\" or \"user_defaults\"");
    const uint64_t offset = reader.optionalInteger(entry, "offset", path, area->second.length).value_or(0);
    std::vector<uint8_t> image;
    try {
      image = encodeDefaultEvImage(readEvList(reader, entry, path));
    } catch (const std::invalid_argument& error) {
      reader.fail("'" + path + "': " + error.what());
    }
    if (offset + image.size() > area->second.length) reader.fail("'" + path + "' runs past the end of its area");
    std::vector<uint8_t>& flash = scenario.server.flash;
    std::copy(image.begin(), image.end(),
              flash.begin() + static_cast<std::ptrdiff_t>(area->second.base + offset - kFlashBase));
    if (areaName == "user_defaults") flash[kUserDefaultsFlag - kFlashBase] = 1;
  }
}

}  // namespace tvx::sim
