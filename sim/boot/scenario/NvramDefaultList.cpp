// The entry lists of NVRAM images, shared by [[default_nvram_image]] and the
// defaults description of `tvx image build`: each entry an NVRAM offset
// (0-0xFFFF) and 1-255 bytes or a text.
#include "sim/boot/ScenarioTables.h"

namespace tvx::sim {

std::vector<NvramDefault> readNvramDefaultList(const ScenarioReader& reader, const toml::table& section,
                                               std::string_view key, const std::string& path) {
  std::vector<NvramDefault> entries;
  const toml::array* list = reader.array(section, key, path);
  if (list == nullptr) return entries;
  if (list->size() > 0xFFFF) reader.fail("'" + ScenarioReader::join(path, key) + "' holds more than 65535 entries");
  for (std::size_t k = 0; k < list->size(); ++k) {
    const std::string where = ScenarioReader::join(path, key) + "[" + std::to_string(k) + "]";
    const toml::table& write = reader.tableAt(*list, k, where);
    reader.checkKeys(write, where, {"offset", "bytes", "text"});
    auto offset = reader.optionalInteger(write, "offset", where, 0xFFFF);
    if (!offset) reader.fail("'" + where + "' needs 'offset'");
    NvramDefault entry{static_cast<uint16_t>(*offset), reader.writeBytes(write, where)};
    if (entry.bytes.empty() || entry.bytes.size() > 0xFF) reader.fail("'" + where + "' must hold 1 to 255 bytes");
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace tvx::sim
