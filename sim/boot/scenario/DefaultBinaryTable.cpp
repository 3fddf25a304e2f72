// [[default_binary]]: default-configuration images in the flash areas the
// module checks. Each entry writes an NVRAM image ("$NVH", a UINT16 entry
// count, then per entry a UINT16 offset, a UINT8 length and the bytes) into
// one area: "default" (0xFFD40000, 0x50000 bytes), "user" (user-defined
// defaults, 0xFFDA0000, 0x10000 bytes, whose first byte is 1 when they are
// present) or "built-in" (0xFF801000, 0xF000 bytes). EV images ("$EVS") have
// a table of their own.
#include <algorithm>

#include "sim/boot/ScenarioTables.h"

namespace tvx::sim {

namespace {

struct FlashArea {
  std::string_view name;
  uint64_t base;
  uint64_t size;
};

constexpr FlashArea kAreas[] = {
    {"default", 0xFFD40000, 0x50000},
    {"user", 0xFFDA0000, 0x10000},
    {"built-in", 0xFF801000, 0xF000},
};

void putLittleEndian(std::vector<uint8_t>& image, uint64_t value, unsigned bytes) {
  for (unsigned i = 0; i < bytes; ++i) image.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

void readDefaultBinaryTable(const ScenarioReader& reader, const toml::node& node, Scenario& scenario) {
  const toml::array& list = reader.asArray(node, "default_binary");
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::string path = "default_binary[" + std::to_string(i) + "]";
    const toml::table& entry = reader.tableAt(list, i, path);
    reader.checkKeys(entry, path, {"area", "at", "present", "nvram"});

    const std::string name = reader.optionalString(entry, "area", path).value_or("");
    const FlashArea* area = nullptr;
    for (const FlashArea& candidate : kAreas) {
      if (candidate.name == name) area = &candidate;
    }
    if (area == nullptr) reader.fail("'" + path + ".area' must be \"default\", \"user\" or \"built-in\"");
    const bool user = area->name == "user";
    auto present = reader.optionalBool(entry, "present", path);
    if (present && !user) reader.fail("'" + path + ".present' belongs to the \"user\" area");
    // The user area's first byte is its present flag, so its image starts
    // after it unless placed elsewhere.
    const uint64_t at = reader.optionalInteger(entry, "at", path, area->size - 1).value_or(user ? 1 : 0);
    if (user && at == 0) reader.fail("'" + path + ".at' 0 would overwrite the user area's present flag");

    std::vector<uint8_t> image = {'$', 'N', 'V', 'H'};
    const toml::array* writes = reader.array(entry, "nvram", path);
    putLittleEndian(image, writes != nullptr ? writes->size() : 0, 2);
    for (std::size_t k = 0; writes != nullptr && k < writes->size(); ++k) {
      const std::string where = path + ".nvram[" + std::to_string(k) + "]";
      const toml::table& write = reader.tableAt(*writes, k, where);
      reader.checkKeys(write, where, {"offset", "bytes", "text"});
      auto offset = reader.optionalInteger(write, "offset", where, 0xFFFF);
      if (!offset) reader.fail("'" + where + "' needs 'offset'");
      const std::vector<uint8_t> bytes = reader.writeBytes(write, where);
      if (bytes.empty() || bytes.size() > 0xFF) reader.fail("'" + where + "' must hold 1 to 255 bytes");
      putLittleEndian(image, *offset, 2);
      putLittleEndian(image, bytes.size(), 1);
      image.insert(image.end(), bytes.begin(), bytes.end());
    }
    if (at + image.size() > area->size) reader.fail("'" + path + "' does not fit its flash area");

    std::vector<uint8_t>& flash = scenario.server.flash;
    const uint64_t start = area->base - kFlashBase;
    std::copy(image.begin(), image.end(), flash.begin() + static_cast<std::ptrdiff_t>(start + at));
    if (user) flash[start] = present.value_or(true) ? 1 : 0;
  }
}

}  // namespace tvx::sim
