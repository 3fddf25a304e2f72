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

#include "sim/common/PeiAbi.h"
#include "sim/server/ServerSpec.h"

namespace tvx::sim {

enum class PcdKind : uint8_t { Uint8, Uint16, Uint32, Uint64, Boolean };
const char* pcdKindName(PcdKind kind);

// A dynamic-ex PCD of the platform with its initial value.
struct PcdSpec {
  EFI_GUID space{};
  uint64_t token = 0;
  PcdKind kind = PcdKind::Uint32;
  uint64_t value = 0;
};

// One node of the platform's PCI topology as PciTopologyPpi walks it.
struct TopologyNodeSpec {
  uint8_t type = 0;       // 2 bus, 4 root port, 8 tagged device
  uint8_t qualifier = 0;  // bus nodes
  uint8_t number = 0;     // bus number, or device << 3 | function
  std::array<char, 4> tag{};
};

// The PPIs other platform modules offer before the module runs.
struct PlatformPpiSet {
  bool pcd = true;
  bool stall = true;
  bool platformTopology = true;
  bool pciTopology = true;
  bool deviceConfig = true;
};

struct Scenario {
  std::string name;
  std::string source;  // the file it came from, or "<default>"
  ServerSpec server;
  PlatformPpiSet ppis;
  std::vector<TopologyNodeSpec> topology;
  std::vector<PcdSpec> pcds;
  std::optional<std::size_t> poolBudgetBytes;
};

// Bad input: the message names the source and what is wrong, on one line.
class ScenarioError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses scenario text; sourceName is used in error messages.
Scenario parseScenario(std::string_view text, const std::string& sourceName);
Scenario loadScenarioFile(const std::filesystem::path& path);
// The embedded default server.
Scenario defaultScenario();

}  // namespace tvx::sim
