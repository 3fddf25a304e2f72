// Reading scenario files: the TOML is parsed, every top-level key must name
// one of the scenario's tables, and each table's reader checks its own keys.
#include "sim/boot/Scenario.h"

#include "sim/boot/InputFile.h"
#include "sim/boot/ScenarioReader.h"
#include "sim/boot/ScenarioTables.h"
#include "sim/common/GuidText.h"

namespace tvx::embedded {
extern const unsigned char DefaultScenario[];
extern const unsigned long DefaultScenarioSize;
}  // namespace tvx::embedded

namespace tvx::sim {

Scenario parseScenario(std::string_view text, const std::string& sourceName) {
  const ScenarioReader reader(sourceName);
  toml::table root;
  try {
    root = toml::parse(text, sourceName);
  } catch (const toml::parse_error& error) {
    const auto& where = error.source().begin;
    reader.fail("line " + std::to_string(where.line) + ": " + std::string(error.description()));
  }
  for (const auto& [key, node] : root) {
    bool known = false;
    for (const ScenarioTable& table : scenarioTables()) known = known || key.str() == table.key;
    if (!known) reader.fail("unknown key '" + std::string(key.str()) + "'");
  }
  Scenario scenario;
  scenario.source = sourceName;
  for (const ScenarioTable& table : scenarioTables()) {
    if (const toml::node* node = root.get(table.key)) table.read(reader, *node, scenario);
  }
  return scenario;
}

Scenario loadScenarioFile(const std::filesystem::path& path) {
  const std::vector<uint8_t> text = readInputFile(path, kScenarioFileLimit);
  return parseScenario(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), path.string());
}

std::string Scenario::pcdName(const EFI_GUID& space, uint64_t token) const {
  for (const PcdDefinition& pcd : pcds) {
    if (sameGuid(pcd.space, space) && pcd.token == token) return pcd.name;
  }
  return "";
}

std::string_view defaultScenarioText() {
  return {reinterpret_cast<const char*>(tvx::embedded::DefaultScenario), tvx::embedded::DefaultScenarioSize};
}

Scenario defaultScenario() {
  return parseScenario(defaultScenarioText(), "<default>");
}

}  // namespace tvx::sim
