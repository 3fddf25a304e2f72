// The tables a scenario may hold, one reader each. A reader is called only
// when its key is present, with the node under that key; it checks every key
// below it and fills its part of the Scenario. Each reader lives in its own
// file under sim/boot/scenario, named after its table.
#pragma once

#include <span>
#include <string_view>

#include "sim/boot/DefaultImages.h"
#include "sim/boot/EvStoreImage.h"
#include "sim/boot/ScenarioReader.h"
#include "sim/boot/scenario/DefaultImageAreas.h"

namespace tvx::sim {

using ScenarioTableReader = void (*)(const ScenarioReader& reader, const toml::node& node, Scenario& scenario);

struct ScenarioTable {
  std::string_view key;  // the top-level key: a table ("asic") or an array of tables ("pcd")
  ScenarioTableReader read;
};

// Every table, in the order they are applied.
std::span<const ScenarioTable> scenarioTables();

void readServerTable(const ScenarioReader& reader, const toml::node& node, Scenario& scenario);
void readAsicTable(const ScenarioReader& reader, const toml::node& node, Scenario& scenario);
void readVgaTable(const ScenarioReader& reader, const toml::node& node, Scenario& scenario);
void readRootPortTable(const ScenarioReader& reader, const toml::node& node, Scenario& scenario);
void readNvramTable(const ScenarioReader& reader, const toml::node& node, Scenario& scenario);
void readCmosTable(const ScenarioReader& reader, const toml::node& node, Scenario& scenario);
void readRtcTable(const ScenarioReader& reader, const toml::node& node, Scenario& scenario);
void readUartTable(const ScenarioReader& reader, const toml::node& node, Scenario& scenario);
void readFlashTable(const ScenarioReader& reader, const toml::node& node, Scenario& scenario);
void readPpisTable(const ScenarioReader& reader, const toml::node& node, Scenario& scenario);
void readTopologyTable(const ScenarioReader& reader, const toml::node& node, Scenario& scenario);
void readPcdTable(const ScenarioReader& reader, const toml::node& node, Scenario& scenario);
void readScanChainTable(const ScenarioReader& reader, const toml::node& node, Scenario& scenario);
void readGpiTable(const ScenarioReader& reader, const toml::node& node, Scenario& scenario);
void readRegionProtectionTable(const ScenarioReader& reader, const toml::node& node, Scenario& scenario);
void readDefaultNvramImageTable(const ScenarioReader& reader, const toml::node& node, Scenario& scenario);
void readLimitsTable(const ScenarioReader& reader, const toml::node& node, Scenario& scenario);
void readCostTable(const ScenarioReader& reader, const toml::node& node, Scenario& scenario);
void readManagementProcessorTable(const ScenarioReader& reader, const toml::node& node, Scenario& scenario);
void readEvStoreTable(const ScenarioReader& reader, const toml::node& node, Scenario& scenario);
void readDefaultEvImageTable(const ScenarioReader& reader, const toml::node& node, Scenario& scenario);
void readDefaultCmosImageTable(const ScenarioReader& reader, const toml::node& node, Scenario& scenario);
void readDefaultAssetTagImageTable(const ScenarioReader& reader, const toml::node& node, Scenario& scenario);
void readFlashImageTable(const ScenarioReader& reader, const toml::node& node, Scenario& scenario);
void readVariableStoreImageTable(const ScenarioReader& reader, const toml::node& node, Scenario& scenario);
void readIdentityTable(const ScenarioReader& reader, const toml::node& node, Scenario& scenario);
void readWarmResetTable(const ScenarioReader& reader, const toml::node& node, Scenario& scenario);
void readPowerLossTable(const ScenarioReader& reader, const toml::node& node, Scenario& scenario);

// Shared by the default-image tables: the area an entry's "area" key names
// (fallback when absent), and the image placed at the entry's "offset" in
// it (refused when it runs past the area).
const DefaultImageArea& readImageArea(const ScenarioReader& reader, const toml::table& entry, const std::string& path,
                                      std::string_view fallback);
void placeAreaImage(const ScenarioReader& reader, const toml::table& entry, const std::string& path,
                    const DefaultImageArea& area, const std::vector<uint8_t>& image, Scenario& scenario);

// Shared by the EV tables and the defaults description: the [[<path>.ev]]
// list of section.
std::vector<EvEntry> readEvList(const ScenarioReader& reader, const toml::table& section, const std::string& path);
// Shared by [[default_nvram_image]] and the defaults description: the
// NVRAM image entries listed under key.
std::vector<NvramDefault> readNvramDefaultList(const ScenarioReader& reader, const toml::table& section,
                                               std::string_view key, const std::string& path);

}  // namespace tvx::sim
