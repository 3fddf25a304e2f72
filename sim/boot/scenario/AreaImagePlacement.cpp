// Where the default-image tables put their image: the area an entry names
// and the offset inside it, checked to fit.
#include "sim/boot/ScenarioTables.h"

namespace tvx::sim {

const DefaultImageArea& readImageArea(const ScenarioReader& reader, const toml::table& entry, const std::string& path,
                                      std::string_view fallback) {
  const std::string name = reader.optionalString(entry, "area", path).value_or(std::string(fallback));
  const DefaultImageArea* area = findDefaultImageArea(name);
  if (area == nullptr)
    reader.fail("'" + ScenarioReader::join(path, "area") +
                "' must be \"built_in\", \"default_binary\" or \"user_defaults\"");
  return *area;
}

void placeAreaImage(const ScenarioReader& reader, const toml::table& entry, const std::string& path,
                    const DefaultImageArea& area, const std::vector<uint8_t>& image, Scenario& scenario) {
  const uint64_t offset = reader.optionalInteger(entry, "offset", path, area.length).value_or(0);
  if (offset + image.size() > area.length) reader.fail("'" + path + "' runs past the end of its area");
  placeDefaultImage(scenario.server.flash, area, offset, image);
}

}  // namespace tvx::sim
