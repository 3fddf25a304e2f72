// Reading scenario files: the TOML is parsed, every top-level key must name
// one of the scenario's tables, and each table's reader checks its own keys.
// A scenario built on a base (`[server] base = "default"`, the embedded
// default server, or another scenario file) starts from it and applies its
// own tables over it.
#include "sim/boot/Scenario.h"

#include "sim/boot/InputFile.h"
#include "sim/boot/ScenarioFilesEmbedded.h"
#include "sim/boot/ScenarioReader.h"
#include "sim/boot/ScenarioTables.h"
#include "sim/boot/TomlDocument.h"
#include "sim/common/GuidText.h"

namespace tvx::sim {

namespace {

// How many bases deep a scenario may build on others (a file that names
// itself, directly or not, would never end).
constexpr unsigned kMaxBaseDepth = 8;

Scenario parse(std::string_view text, const std::string& sourceName, const ScenarioFiles& files, unsigned depth,
               std::vector<CheckedTable>* checkedTables = nullptr);

// The scenario a file starts from: the embedded default server, another
// scenario file, or nothing.
Scenario baseOf(const ScenarioReader& reader, const toml::table& root, unsigned depth) {
  const toml::node* server = root.get("server");
  const toml::node* base = server != nullptr && server->is_table() ? server->as_table()->get("base") : nullptr;
  if (base == nullptr) return Scenario{};
  if (!base->is_string() || base->value<std::string>()->empty()) {
    reader.fail("'server.base' must be \"default\" (the embedded default server) or a scenario file");
  }
  const std::string name = *base->value<std::string>();
  if (name == "default") return defaultScenario();
  if (depth >= kMaxBaseDepth) {
    reader.fail("'server.base' goes more than " + std::to_string(kMaxBaseDepth) + " scenarios deep (a loop?)");
  }
  const std::filesystem::path path = reader.fileName(name);
  const std::vector<uint8_t> text = reader.readFile(name, kScenarioFileLimit);
  return parse(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), path.string(),
               ScenarioFiles{path.parent_path(), false}, depth + 1);
}

Scenario parse(std::string_view text, const std::string& sourceName, const ScenarioFiles& files, unsigned depth,
               std::vector<CheckedTable>* checkedTables) {
  const ScenarioReader reader(sourceName, files, checkedTables);
  toml::table root;
  try {
    root = parseTomlDocument(text, sourceName);
  } catch (const toml::parse_error& error) {
    const auto& where = error.source().begin;
    reader.fail("line " + std::to_string(where.line) + ": " + std::string(error.description()));
  }
  for (const auto& [key, node] : root) {
    bool known = false;
    for (const ScenarioTable& table : scenarioTables()) known = known || key.str() == table.key;
    if (!known) reader.fail("unknown key '" + std::string(key.str()) + "'");
  }
  Scenario scenario = baseOf(reader, root, depth);
  scenario.source = sourceName;
  for (const ScenarioTable& table : scenarioTables()) {
    if (const toml::node* node = root.get(table.key)) table.read(reader, *node, scenario);
  }
  // The base's hash (the basis when none), this text, then the files it
  // named (the base's file among them).
  const uint64_t filesRead = reader.filesHash();
  scenario.contentHash = fnv1a(fnv1a(scenario.contentHash, text),
                               std::string_view(reinterpret_cast<const char*>(&filesRead), sizeof filesRead));
  return scenario;
}

}  // namespace

Scenario parseScenario(std::string_view text, const std::string& sourceName, const std::filesystem::path& directory,
                       std::vector<CheckedTable>* checkedTables) {
  return parse(text, sourceName, ScenarioFiles{directory, false}, 0, checkedTables);
}

Scenario loadScenarioFile(const std::filesystem::path& path) {
  const std::vector<uint8_t> text = readInputFile(path, kScenarioFileLimit);
  return parse(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), path.string(),
               ScenarioFiles{path.parent_path(), false}, 0);
}

std::string Scenario::pcdName(const EFI_GUID& space, uint64_t token) const {
  for (const PcdDefinition& pcd : pcds) {
    if (sameGuid(pcd.space, space) && pcd.token == token) return pcd.name;
  }
  return "";
}

std::string_view defaultScenarioText() {
  return embeddedDefaultScenario();
}

const Scenario& defaultScenario() {
  // The embedded text and the files it names are compiled in, so one parse
  // serves the whole process: every scenario built on "default" (each of
  // tvx diff's, a campaign's, the EV listings after each boot) copies it,
  // and a copy shares the images. The first call on any thread parses it.
  static const Scenario parsed = parse(embeddedDefaultScenario(), "<default>", ScenarioFiles{{}, true}, 0);
  return parsed;
}

}  // namespace tvx::sim
