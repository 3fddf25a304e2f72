// [variable_store_image]: the UEFI variable store's image in flash
// (0xFFD10000, 0x2C000 bytes), which a configuration reset copies into the
// NVRAM: a fill and writes placed by offset in the image.
#include <optional>

#include "sim/boot/ChangedPages.h"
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
  // The image is edited as one block and placed a page at a time; pages
  // it leaves as they were (the fill the flash already reads) stay unwritten.
  const std::size_t first = kVariableStoreImage - kFlashBase;
  const std::optional<uint64_t> fill = reader.optionalInteger(section, "fill", path, 0xFF);
  std::vector<uint8_t> image(kVariableStoreImageSize, static_cast<uint8_t>(fill.value_or(0)));
  if (!fill) scenario.server.flash.read(first, image);
  reader.applyWrites(section, path, image, 0);
  writeChangedPages(scenario.server.flash, first, image);
}

}  // namespace tvx::sim
