// The [[<table>.ev]] lists of the EV tables: a name and a value given as
// "bytes" or "text".
#include "sim/boot/ScenarioTables.h"

namespace tvx::sim {

// Returns the entries in list order and keeps repeated names. A section without 'ev' gives an
// empty list, not an error.
std::vector<EvEntry> readEvList(const ScenarioReader& reader, const toml::table& section, const std::string& path) {
  std::vector<EvEntry> evs;
  const toml::array* list = reader.array(section, "ev", path);
  if (list == nullptr) return evs;
  for (std::size_t i = 0; i < list->size(); ++i) {
    // The position goes into the path, so a message can point at the exact entry, the second one
    // being [1].
    const std::string where = ScenarioReader::join(path, "ev") + "[" + std::to_string(i) + "]";
    const toml::table& entry = reader.tableAt(*list, i, where);
    reader.checkKeys(entry, where, {"name", "bytes", "text"});
    std::optional<std::string> name = reader.optionalString(entry, "name", where);
    if (!name) reader.fail("'" + where + "' needs 'name'");
    if (name->empty() || name->size() > 255) reader.fail("'" + where + ".name' must be 1 to 255 characters");
    for (char c : *name) {
      // NUL is refused along with bytes above 0x7F. The casts make the comparison independent of
      // whether plain char is signed.
      if (static_cast<unsigned char>(c) < 0x01 || static_cast<unsigned char>(c) > 0x7F)
        reader.fail("'" + where + ".name' must be ASCII");
    }
    evs.push_back({*name, reader.writeBytes(entry, where)});
  }
  return evs;
}

}  // namespace tvx::sim
