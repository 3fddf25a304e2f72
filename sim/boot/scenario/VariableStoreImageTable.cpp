// [variable_store_image]: the UEFI variable store's image in flash
// (0xFFD10000, 0x2C000 bytes), which a configuration reset copies into the
// NVRAM: a fill and writes placed by offset in the image.
#include <algorithm>
#include <optional>
#include <span>
#include <vector>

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
  // The fill, then the writes in order, placed straight into the flash a
  // page at a time; pages they leave as they were (the fill the flash
  // already reads) stay unwritten.
  PagedImage& flash = scenario.server.flash;
  const std::size_t first = kVariableStoreImage - kFlashBase;
  if (const std::optional<uint64_t> fill = reader.optionalInteger(section, "fill", path, 0xFF)) {
    const std::vector<uint8_t> page(PagedImage::kPageSize, static_cast<uint8_t>(*fill));
    for (std::size_t offset = 0; offset < kVariableStoreImageSize; offset += page.size()) {
      const std::size_t count = std::min(page.size(), kVariableStoreImageSize - offset);
      writeChangedPages(flash, first + offset, std::span(page).first(count));
    }
  }
  reader.applyWrites(
      section, path, kVariableStoreImageSize, 0,
      [&](uint64_t offset, const std::vector<uint8_t>& bytes) { writeChangedPages(flash, first + offset, bytes); });
}

}  // namespace tvx::sim
