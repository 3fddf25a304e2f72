// Reading scenario files. Every table and key is checked: a typo is an error
// that names the file and the key, never a silently ignored setting.
#include "sim/boot/Scenario.h"

#include <toml++/toml.h>

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <map>
#include <sstream>

#include "sim/common/GuidText.h"

namespace tvx::embedded {
extern const unsigned char DefaultScenario[];
extern const unsigned long DefaultScenarioSize;
}  // namespace tvx::embedded

namespace tvx::sim {

namespace {

// Reads one scenario; every error throws ScenarioError with the source name.
class ScenarioReader {
 public:
  explicit ScenarioReader(std::string source) : source_(std::move(source)) {}

  Scenario read(std::string_view text) {
    toml::table root;
    try {
      root = toml::parse(text, source_);
    } catch (const toml::parse_error& error) {
      const auto& where = error.source().begin;
      fail("line " + std::to_string(where.line) + ": " + std::string(error.description()));
    }
    Scenario scenario;
    scenario.source = source_;
    checkKeys(root, "", {"server", "asic", "root_port", "nvram", "cmos", "flash", "ppis", "topology", "pcd", "limits"});
    readServer(root, scenario);
    readAsic(root, scenario.server.asic);
    readRootPort(root, scenario.server.rootPort);
    readNvram(root, scenario.server);
    readCmos(root, scenario.server);
    readFlash(root, scenario.server);
    readPpis(root, scenario.platform);
    readTopology(root, scenario.platform.pciTopology);
    readPcds(root, scenario.pcds);
    readLimits(root, scenario);
    return scenario;
  }

 private:
  [[noreturn]] void fail(const std::string& what) const { throw ScenarioError(source_ + ": " + what); }

  static std::string join(const std::string& path, std::string_view key) {
    return path.empty() ? std::string(key) : path + "." + std::string(key);
  }

  void checkKeys(const toml::table& table, const std::string& path,
                 std::initializer_list<std::string_view> allowed) const {
    for (const auto& [key, node] : table) {
      bool known = false;
      for (std::string_view name : allowed) known = known || key.str() == name;
      if (!known) fail("unknown key '" + join(path, key.str()) + "'");
    }
  }

  const toml::table* table(const toml::table& parent, std::string_view key, const std::string& path) const {
    const toml::node* node = parent.get(key);
    if (node == nullptr) return nullptr;
    if (!node->is_table()) fail("'" + join(path, key) + "' must be a table");
    return node->as_table();
  }

  const toml::array* array(const toml::table& parent, std::string_view key, const std::string& path) const {
    const toml::node* node = parent.get(key);
    if (node == nullptr) return nullptr;
    if (!node->is_array()) fail("'" + join(path, key) + "' must be an array");
    return node->as_array();
  }

  uint64_t integer(const toml::node& node, const std::string& what, uint64_t max) const {
    std::optional<int64_t> value = node.value<int64_t>();
    if (!node.is_integer() || !value || *value < 0 || static_cast<uint64_t>(*value) > max) {
      std::ostringstream range;
      range << std::hex << std::uppercase << max;
      fail("'" + what + "' must be an integer from 0 to 0x" + range.str());
    }
    return static_cast<uint64_t>(*value);
  }

  std::optional<uint64_t> optionalInteger(const toml::table& parent, std::string_view key, const std::string& path,
                                          uint64_t max) const {
    const toml::node* node = parent.get(key);
    if (node == nullptr) return std::nullopt;
    return integer(*node, join(path, key), max);
  }

  std::optional<bool> optionalBool(const toml::table& parent, std::string_view key, const std::string& path) const {
    const toml::node* node = parent.get(key);
    if (node == nullptr) return std::nullopt;
    if (!node->is_boolean()) fail("'" + join(path, key) + "' must be true or false");
    return node->value<bool>();
  }

  std::optional<std::string> optionalString(const toml::table& parent, std::string_view key,
                                            const std::string& path) const {
    const toml::node* node = parent.get(key);
    if (node == nullptr) return std::nullopt;
    if (!node->is_string()) fail("'" + join(path, key) + "' must be a string");
    return node->value<std::string>();
  }

  // The bytes of a write: a "bytes" array or a "text" string (no NUL added).
  std::vector<uint8_t> writeBytes(const toml::table& write, const std::string& path) const {
    std::vector<uint8_t> bytes;
    if (const toml::array* list = array(write, "bytes", path)) {
      for (std::size_t i = 0; i < list->size(); ++i) {
        bytes.push_back(static_cast<uint8_t>(integer(*list->get(i), path + ".bytes[" + std::to_string(i) + "]", 0xFF)));
      }
    }
    if (std::optional<std::string> text = optionalString(write, "text", path)) {
      bytes.insert(bytes.end(), text->begin(), text->end());
    }
    if (write.get("bytes") == nullptr && write.get("text") == nullptr) fail("'" + path + "' needs 'bytes' or 'text'");
    return bytes;
  }

  // Applies [[<key>.write]] entries to an image; "offset" (or, for flash,
  // "address") places each.
  void applyWrites(const toml::table& section, const std::string& path, std::vector<uint8_t>& image,
                   uint64_t addressBase) const {
    const toml::array* writes = array(section, "write", path);
    if (writes == nullptr) return;
    for (std::size_t i = 0; i < writes->size(); ++i) {
      const std::string where = path + ".write[" + std::to_string(i) + "]";
      const toml::table* write = writes->get(i)->as_table();
      if (write == nullptr) fail("'" + where + "' must be a table");
      checkKeys(*write, where, {"offset", "address", "bytes", "text"});
      uint64_t offset = 0;
      if (auto value = optionalInteger(*write, "offset", where, image.size())) {
        offset = *value;
      } else if (auto address = optionalInteger(*write, "address", where, ~uint64_t{0}); address && addressBase != 0) {
        if (*address < addressBase || *address - addressBase > image.size())
          fail("'" + where + ".address' is outside the image");
        offset = *address - addressBase;
      } else {
        fail("'" + where + "' needs 'offset'" + std::string(addressBase != 0 ? " or 'address'" : ""));
      }
      std::vector<uint8_t> bytes = writeBytes(*write, where);
      if (offset + bytes.size() > image.size()) fail("'" + where + "' runs past the end of the image");
      std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(offset));
    }
  }

  void readServer(const toml::table& root, Scenario& scenario) const {
    scenario.name = "unnamed";
    const toml::table* server = table(root, "server", "");
    if (server == nullptr) return;
    checkKeys(*server, "server", {"name"});
    if (auto name = optionalString(*server, "name", "server")) scenario.name = *name;
  }

  BarLayout readBar(const toml::table& bar, const std::string& path) const {
    checkKeys(bar, path, {"index", "kind", "size", "flags"});
    BarLayout spec;
    std::string kind = optionalString(bar, "kind", path).value_or("none");
    if (kind == "io")
      spec.kind = BarLayout::Kind::Io;
    else if (kind == "memory")
      spec.kind = BarLayout::Kind::Memory;
    else if (kind != "none")
      fail("'" + path + ".kind' must be \"io\", \"memory\" or \"none\"");
    spec.size = static_cast<uint32_t>(optionalInteger(bar, "size", path, 0x80000000).value_or(0));
    spec.flags = static_cast<uint8_t>(optionalInteger(bar, "flags", path, 0xE).value_or(0));
    if (spec.kind != BarLayout::Kind::None && (spec.size == 0 || (spec.size & (spec.size - 1)) != 0)) {
      fail("'" + path + ".size' must be a power of two");
    }
    return spec;
  }

  void readAsic(const toml::table& root, AsicLayout& asic) const {
    const toml::table* section = table(root, "asic", "");
    if (section == nullptr) return;
    checkKeys(*section, "asic", {"functions", "reset_sequence", "function"});
    if (const toml::array* present = array(*section, "functions", "asic")) {
      for (auto& function : asic.functions) function.present = false;
      for (std::size_t i = 0; i < present->size(); ++i) {
        uint64_t index = integer(*present->get(i), "asic.functions[" + std::to_string(i) + "]", kAsicFunctionCount - 1);
        asic.functions[index].present = true;
      }
    }
    if (auto value = optionalInteger(*section, "reset_sequence", "asic", 0xFF))
      asic.resetSequence = static_cast<uint8_t>(*value);
    const toml::table* functions = table(*section, "function", "asic");
    if (functions == nullptr) return;
    for (const auto& [key, node] : *functions) {
      const std::string path = "asic.function." + std::string(key.str());
      std::size_t index = kAsicFunctionCount;
      if (key.str().size() == 1 && key.str()[0] >= '0' && key.str()[0] <= '7')
        index = static_cast<std::size_t>(key.str()[0] - '0');
      if (index >= kAsicFunctionCount) fail("'" + path + "': functions are numbered 0 to 7");
      const toml::table* function = node.as_table();
      if (function == nullptr) fail("'" + path + "' must be a table");
      checkKeys(*function, path, {"present", "identifier", "class", "rom", "bars"});
      AsicFunctionLayout& spec = asic.functions[index];
      if (auto present = optionalBool(*function, "present", path)) spec.present = *present;
      if (auto id = optionalInteger(*function, "identifier", path, 0xFFFFFFFF))
        spec.identifier = static_cast<uint32_t>(*id);
      if (auto cls = optionalInteger(*function, "class", path, 0xFFFFFFFF))
        spec.classRevision = static_cast<uint32_t>(*cls);
      if (auto rom = optionalInteger(*function, "rom", path, 0x80000000)) {
        if (*rom != 0 && (*rom & (*rom - 1)) != 0) fail("'" + path + ".rom' must be 0 or a power of two");
        spec.romSize = static_cast<uint32_t>(*rom);
      }
      if (const toml::array* bars = array(*function, "bars", path)) {
        for (std::size_t i = 0; i < bars->size(); ++i) {
          const std::string where = path + ".bars[" + std::to_string(i) + "]";
          const toml::table* bar = bars->get(i)->as_table();
          if (bar == nullptr) fail("'" + where + "' must be a table");
          const toml::node* barIndex = bar->get("index");
          if (barIndex == nullptr) fail("'" + where + "' needs 'index'");
          spec.bars[integer(*barIndex, where + ".index", 5)] = readBar(*bar, where);
        }
      }
    }
  }

  void readRootPort(const toml::table& root, RootPortLayout& rootPort) const {
    const toml::table* section = table(root, "root_port", "");
    if (section == nullptr) return;
    checkKeys(*section, "root_port", {"device", "function", "bus_numbers"});
    if (auto v = optionalInteger(*section, "device", "root_port", 31)) rootPort.device = static_cast<uint8_t>(*v);
    if (auto v = optionalInteger(*section, "function", "root_port", 7)) rootPort.function = static_cast<uint8_t>(*v);
    if (auto v = optionalInteger(*section, "bus_numbers", "root_port", 0xFFFFFFFF))
      rootPort.busNumbers = static_cast<uint32_t>(*v);
  }

  void readNvram(const toml::table& root, ServerLayout& server) const {
    const toml::table* section = table(root, "nvram", "");
    if (section == nullptr) return;
    checkKeys(*section, "nvram", {"fill", "write"});
    if (auto fill = optionalInteger(*section, "fill", "nvram", 0xFF)) {
      std::fill(server.nvram.begin(), server.nvram.end(), static_cast<uint8_t>(*fill));
    }
    applyWrites(*section, "nvram", server.nvram, 0);
  }

  void readCmos(const toml::table& root, ServerLayout& server) const {
    const toml::table* section = table(root, "cmos", "");
    if (section == nullptr) return;
    checkKeys(*section, "cmos", {"debug_mode", "lower", "upper"});
    if (auto mode = optionalInteger(*section, "debug_mode", "cmos", 0xFF)) {
      server.cmos[kCmosBankSize] = static_cast<uint8_t>(*mode);  // upper bank, register 0x80
    }
    for (std::string_view bankName : {"lower", "upper"}) {
      const std::string path = "cmos." + std::string(bankName);
      const toml::table* bank = table(*section, bankName, "cmos");
      if (bank == nullptr) continue;
      checkKeys(*bank, path, {"write"});
      std::vector<uint8_t> image(kCmosBankSize);
      const std::size_t first = bankName == "lower" ? 0 : kCmosBankSize;
      std::copy_n(server.cmos.begin() + static_cast<std::ptrdiff_t>(first), kCmosBankSize, image.begin());
      applyWrites(*bank, path, image, 0);
      std::copy(image.begin(), image.end(), server.cmos.begin() + static_cast<std::ptrdiff_t>(first));
    }
  }

  void readFlash(const toml::table& root, ServerLayout& server) const {
    const toml::table* section = table(root, "flash", "");
    if (section == nullptr) return;
    checkKeys(*section, "flash", {"fill", "write"});
    if (auto fill = optionalInteger(*section, "fill", "flash", 0xFF)) {
      std::fill(server.flash.begin(), server.flash.end(), static_cast<uint8_t>(*fill));
    }
    applyWrites(*section, "flash", server.flash, kFlashBase);
  }

  void readPpis(const toml::table& root, PlatformConfig& platform) const {
    const toml::table* section = table(root, "ppis", "");
    if (section == nullptr) return;
    checkKeys(*section, "ppis", {"pcd", "stall", "platform_topology", "pci_topology", "device_config"});
    if (auto v = optionalBool(*section, "pcd", "ppis")) platform.pcdPpi = *v;
    if (auto v = optionalBool(*section, "stall", "ppis")) platform.stallPpi = *v;
    if (auto v = optionalBool(*section, "platform_topology", "ppis")) platform.platformTopologyPeiPpi = *v;
    if (auto v = optionalBool(*section, "pci_topology", "ppis")) platform.pciTopologyPpi = *v;
    if (auto v = optionalBool(*section, "device_config", "ppis")) platform.deviceConfigPpi = *v;
  }

  void readTopology(const toml::table& root, std::vector<PciTopologyNode>& topology) const {
    const toml::array* nodes = array(root, "topology", "");
    if (nodes == nullptr) return;
    for (std::size_t i = 0; i < nodes->size(); ++i) {
      const std::string path = "topology[" + std::to_string(i) + "]";
      const toml::table* node = nodes->get(i)->as_table();
      if (node == nullptr) fail("'" + path + "' must be a table");
      checkKeys(*node, path, {"type", "number", "qualifier", "device", "function", "tag"});
      PciTopologyNode spec{};
      const toml::node* type = node->get("type");
      if (type == nullptr) fail("'" + path + "' needs 'type'");
      static const std::map<std::string, uint8_t> kTypes = {{"bus", 2}, {"root_port", 4}, {"device", 8}};
      if (type->is_string()) {
        auto found = kTypes.find(*type->value<std::string>());
        if (found == kTypes.end()) fail("'" + path + ".type' must be \"bus\", \"root_port\", \"device\" or a number");
        spec.type = found->second;
      } else {
        spec.type = static_cast<uint8_t>(integer(*type, path + ".type", 0xFF));
      }
      spec.qualifier = static_cast<uint8_t>(optionalInteger(*node, "qualifier", path, 0xFF).value_or(0));
      if (auto number = optionalInteger(*node, "number", path, 0xFF)) spec.number = static_cast<uint8_t>(*number);
      auto device = optionalInteger(*node, "device", path, 31);
      auto function = optionalInteger(*node, "function", path, 7);
      if (device || function) spec.number = static_cast<uint8_t>(device.value_or(0) << 3 | function.value_or(0));
      if (auto tag = optionalString(*node, "tag", path)) {
        if (tag->size() > 4) fail("'" + path + ".tag' has at most 4 characters");
        std::copy(tag->begin(), tag->end(), spec.tag.begin());
      }
      topology.push_back(spec);
    }
  }

  EFI_GUID tokenSpace(const std::string& text, const std::string& path) const {
    static const std::map<std::string, std::string> kNames = {{"asic", "51719025-0DC6-4AE7-A999-5D4E82901520"},
                                                              {"settings", "117DF25D-4C94-4D52-B572-0671E03F77F9"},
                                                              {"platform", "90F18F25-4C98-5851-A176-6F8D7E1B36AA"},
                                                              {"mde-module", "A1AFF049-FDEB-442A-B320-13AB4CB72BBC"}};
    auto named = kNames.find(text);
    std::optional<EFI_GUID> guid = parseGuid(named != kNames.end() ? named->second : text);
    if (!guid) fail("'" + path + ".space' must be a GUID or one of asic, settings, platform, mde-module");
    return *guid;
  }

  void readPcds(const toml::table& root, std::vector<PcdDefinition>& pcds) const {
    const toml::array* list = array(root, "pcd", "");
    if (list == nullptr) return;
    static const std::map<std::string, std::pair<PcdType, uint64_t>> kKinds = {
        {"UINT8", {PcdType::Uint8, 0xFF}},
        {"UINT16", {PcdType::Uint16, 0xFFFF}},
        {"UINT32", {PcdType::Uint32, 0xFFFFFFFF}},
        {"UINT64", {PcdType::Uint64, 0x7FFFFFFFFFFFFFFF}},
        {"BOOLEAN", {PcdType::Boolean, 1}}};
    for (std::size_t i = 0; i < list->size(); ++i) {
      const std::string path = "pcd[" + std::to_string(i) + "]";
      const toml::table* entry = list->get(i)->as_table();
      if (entry == nullptr) fail("'" + path + "' must be a table");
      checkKeys(*entry, path, {"space", "token", "type", "value"});
      auto space = optionalString(*entry, "space", path);
      auto token = optionalInteger(*entry, "token", path, 0xFFFFFFFF);
      auto type = optionalString(*entry, "type", path);
      if (!space || !token || !type) fail("'" + path + "' needs 'space', 'token' and 'type'");
      auto kind = kKinds.find(*type);
      if (kind == kKinds.end()) fail("'" + path + ".type' must be UINT8, UINT16, UINT32, UINT64 or BOOLEAN");
      PcdDefinition spec{tokenSpace(*space, path), *token, kind->second.first, 0};
      if (const toml::node* value = entry->get("value")) {
        spec.value = value->is_boolean() ? (*value->value<bool>() ? 1 : 0)
                                         : integer(*value, path + ".value", kind->second.second);
      }
      pcds.push_back(spec);
    }
  }

  void readLimits(const toml::table& root, Scenario& scenario) const {
    const toml::table* section = table(root, "limits", "");
    if (section == nullptr) return;
    checkKeys(*section, "limits", {"time_us", "accesses", "pool_bytes"});
    if (auto v = optionalInteger(*section, "time_us", "limits", ~uint64_t{0} >> 1))
      scenario.server.limits.timeLimitMicroseconds = *v;
    if (auto v = optionalInteger(*section, "accesses", "limits", ~uint64_t{0} >> 1))
      scenario.server.limits.accessBudget = *v;
    if (auto v = optionalInteger(*section, "pool_bytes", "limits", 0xFFFFFFFF))
      scenario.poolBudgetBytes = static_cast<std::size_t>(*v);
  }

  std::string source_;
};

}  // namespace

Scenario parseScenario(std::string_view text, const std::string& sourceName) {
  return ScenarioReader(sourceName).read(text);
}

Scenario loadScenarioFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw ScenarioError(path.string() + ": cannot be read");
  std::ostringstream text;
  text << file.rdbuf();
  if (file.bad()) throw ScenarioError(path.string() + ": cannot be read");
  return parseScenario(text.str(), path.string());
}

Scenario defaultScenario() {
  std::string_view text(reinterpret_cast<const char*>(tvx::embedded::DefaultScenario),
                        tvx::embedded::DefaultScenarioSize);
  return parseScenario(text, "<default>");
}

}  // namespace tvx::sim
