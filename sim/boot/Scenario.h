// A scenario: the description of one simulated server and of the PEI
// platform around the module, read from a TOML file (one table per device or
// feature, every key optional, unknown keys refused).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "sim/common/Fnv1a.h"
#include "sim/common/PeiAbi.h"
#include "sim/pei/PcdDatabase.h"
#include "sim/pei/PlatformModules.h"
#include "sim/server/ServerLayout.h"

namespace tvx::sim {

// A dynamic-ex PCD of the platform with its initial value (a number, or for
// a VOID* PCD its bytes: a UTF-16 string with its terminating NUL) and the
// name reports show it by (empty when none).
struct PcdDefinition {
  EFI_GUID space{};
  uint64_t token = 0;
  PcdType type = PcdType::Uint32;
  uint64_t value = 0;
  std::string name;
  std::vector<uint8_t> bytes;
};

struct Scenario {
  std::string name = "unnamed";
  std::string source;  // the file it came from, or "<default>"
  ServerLayout server;
  PlatformConfig platform;  // the other modules' PPIs and the PCI topology
  std::vector<PcdDefinition> pcds;
  std::optional<std::size_t> poolBudgetBytes;
  // Warm resets the platform makes after boots that return ([warm_reset]).
  unsigned warmResets = 0;
  // The FNV-1a hash of every text the scenario was read from, in the order
  // read: its bases', its own, and the files they name (flash defaults,
  // images), whatever their names.
  uint64_t contentHash = kFnv1aBasis;

  // The name the scenario gives a PCD, or "" when it gives none.
  std::string pcdName(const EFI_GUID& space, uint64_t token) const;
};

// Bad input: the message names the source and what is wrong, on one line.
class ScenarioError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The largest scenario file read: far above any real server's description.
inline constexpr std::size_t kScenarioFileLimit = 16 * 1024 * 1024;

// One table the reader checked: the keys it may hold and the keys it held
// (path as errors name it, array elements with their index).
struct CheckedTable {
  std::string path;
  std::vector<std::string> allowed;
  std::vector<std::string> present;
};

// Parses scenario text; sourceName is used in error messages, and the files
// it names are found from directory (the working directory when empty).
// With checkedTables, every table the text's own reading checked is added
// there (so that a test can tell whether an example shows every key).
Scenario parseScenario(std::string_view text, const std::string& sourceName,
                       const std::filesystem::path& directory = {}, std::vector<CheckedTable>* checkedTables = nullptr);
// Reads and parses a scenario file: a regular file of at most
// kScenarioFileLimit bytes (ScenarioError otherwise). A scenario built on
// "default" starts from a copy of defaultScenario().
Scenario loadScenarioFile(const std::filesystem::path& path);
// The embedded default server, parsed at the first call (a ScenarioError
// there would be a fault of the build) and shared, unchanged, by every later
// one and every thread.
const Scenario& defaultScenario();
// Its text (scenarios/default.toml as built in).
std::string_view defaultScenarioText();

}  // namespace tvx::sim
