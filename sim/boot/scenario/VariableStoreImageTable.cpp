// [variable_store_image]: the UEFI variable store's image in flash
// (0xFFD10000, 0x2C000 bytes), which a configuration reset copies into the
// NVRAM: a fill and writes placed by offset in the image.
#include <algorithm>

#include "sim/boot/ScenarioTables.h"

namespace tvx::sim {

namespace {

constexpr uint64_t kVariableStoreImage = 0xFFD10000;
constexpr std::size_t kVariableStoreImageSize = 0x2C000;

}  // namespace

void readVariableStoreImageTable(const ScenarioReader& reader, const toml::node& node, Scenario& scenario) {
  const std::string path = "variable_store_image";
  const toml::table& section = reader.asTable(node, path);
  reader.checkKeys(section, path, {"fill", "write"});
  std::vector<uint8_t> image(kVariableStoreImageSize);
  const auto first = scenario.server.flash.begin() + static_cast<std::ptrdiff_t>(kVariableStoreImage - kFlashBase);
  std::copy_n(first, image.size(), image.begin());
  if (auto fill = reader.optionalInteger(section, "fill", path, 0xFF)) {
    std::fill(image.begin(), image.end(), static_cast<uint8_t>(*fill));
  }
  reader.applyWrites(section, path, image, 0);
  std::copy(image.begin(), image.end(), first);
}

}  // namespace tvx::sim
