// [asic]: which of the ASIC's functions are present, its reset-sequence
// register, and [asic.function.N] overrides of identifiers, BARs and ROMs.
#include "sim/boot/ScenarioTables.h"

namespace tvx::sim {

namespace {

BarLayout readBar(const ScenarioReader& reader, const toml::table& bar, const std::string& path) {
  reader.checkKeys(bar, path, {"index", "kind", "size", "flags"});
  BarLayout layout;
  std::string kind = reader.optionalString(bar, "kind", path).value_or("none");
  if (kind == "io")
    layout.kind = BarLayout::Kind::Io;
  else if (kind == "memory")
    layout.kind = BarLayout::Kind::Memory;
  else if (kind != "none")
    reader.fail("'" + path + ".kind' must be \"io\", \"memory\" or \"none\"");
  layout.size = static_cast<uint32_t>(reader.optionalInteger(bar, "size", path, 0x80000000).value_or(0));
  layout.flags = static_cast<uint8_t>(reader.optionalInteger(bar, "flags", path, 0xE).value_or(0));
  if (layout.kind != BarLayout::Kind::None && (layout.size == 0 || (layout.size & (layout.size - 1)) != 0)) {
    reader.fail("'" + path + ".size' must be a power of two");
  }
  return layout;
}

void readFunction(const ScenarioReader& reader, const toml::table& function, const std::string& path,
                  AsicFunctionLayout& layout) {
  reader.checkKeys(function, path, {"present", "identifier", "class", "rom", "bars", "io_decode"});
  if (auto present = reader.optionalBool(function, "present", path)) layout.present = *present;
  if (auto id = reader.optionalInteger(function, "identifier", path, 0xFFFFFFFF))
    layout.identifier = static_cast<uint32_t>(*id);
  if (auto cls = reader.optionalInteger(function, "class", path, 0xFFFFFFFF))
    layout.classRevision = static_cast<uint32_t>(*cls);
  if (auto rom = reader.optionalInteger(function, "rom", path, 0x80000000)) {
    if (*rom != 0 && (*rom & (*rom - 1)) != 0) reader.fail("'" + path + ".rom' must be 0 or a power of two");
    layout.romSize = static_cast<uint32_t>(*rom);
  }
  if (auto bits = reader.optionalInteger(function, "io_decode", path, 32)) {
    if (*bits != 16 && *bits != 32) reader.fail("'" + path + ".io_decode' must be 16 or 32");
    layout.ioDecodeBits = static_cast<uint8_t>(*bits);
  }
  if (const toml::array* bars = reader.array(function, "bars", path)) {
    for (std::size_t i = 0; i < bars->size(); ++i) {
      const std::string where = path + ".bars[" + std::to_string(i) + "]";
      const toml::table& bar = reader.tableAt(*bars, i, where);
      const toml::node* barIndex = bar.get("index");
      if (barIndex == nullptr) reader.fail("'" + where + "' needs 'index'");
      layout.bars[reader.integer(*barIndex, where + ".index", 5)] = readBar(reader, bar, where);
    }
  }
  // A 64-bit memory BAR's upper half is the next BAR register.
  for (std::size_t index = 0; index < layout.bars.size(); ++index) {
    const BarLayout& bar = layout.bars[index];
    if (bar.kind != BarLayout::Kind::Memory || (bar.flags & kBarTypeMask) != kBarFlags64Bit) continue;
    if (index + 1 == layout.bars.size()) {
      reader.fail("'" + path + ".bars': BAR 5 cannot be a 64-bit memory BAR, no BAR follows it for the upper half");
    }
    if (layout.bars[index + 1].kind != BarLayout::Kind::None) {
      reader.fail("'" + path + ".bars': BAR " + std::to_string(index + 1) + " is the upper half of 64-bit BAR " +
                  std::to_string(index) + " and cannot be a BAR of its own");
    }
  }
}

}  // namespace

void readAsicTable(const ScenarioReader& reader, const toml::node& node, Scenario& scenario) {
  AsicLayout& asic = scenario.server.asic;
  const toml::table& section = reader.asTable(node, "asic");
  reader.checkKeys(section, "asic", {"functions", "reset_sequence", "function"});
  if (const toml::array* present = reader.array(section, "functions", "asic")) {
    for (auto& function : asic.functions) function.present = false;
    for (std::size_t i = 0; i < present->size(); ++i) {
      uint64_t index =
          reader.integer(*present->get(i), "asic.functions[" + std::to_string(i) + "]", kAsicFunctionCount - 1);
      asic.functions[index].present = true;
    }
  }
  if (auto value = reader.optionalInteger(section, "reset_sequence", "asic", 0xFF))
    asic.resetSequence = static_cast<uint8_t>(*value);
  const toml::table* functions = reader.table(section, "function", "asic");
  if (functions == nullptr) return;
  for (const auto& [key, function] : *functions) {
    const std::string path = "asic.function." + std::string(key.str());
    std::size_t index = kAsicFunctionCount;
    if (key.str().size() == 1 && key.str()[0] >= '0' && key.str()[0] <= '7')
      index = static_cast<std::size_t>(key.str()[0] - '0');
    if (index >= kAsicFunctionCount) reader.fail("'" + path + "': functions are numbered 0 to 7");
    readFunction(reader, reader.asTable(function, path), path, asic.functions[index]);
  }
}

}  // namespace tvx::sim
