// The list of scenario tables. A new table is one reader file in this
// directory and one line here.
#include "sim/boot/ScenarioTables.h"

namespace tvx::sim {

std::span<const ScenarioTable> scenarioTables() {
  static constexpr ScenarioTable kTables[] = {
      {"server", readServerTable},
      {"asic", readAsicTable},
      {"root_port", readRootPortTable},
      {"nvram", readNvramTable},
      {"cmos", readCmosTable},
      {"rtc", readRtcTable},
      {"uart", readUartTable},
      {"flash", readFlashTable},
      {"ppis", readPpisTable},
      {"topology", readTopologyTable},
      {"pcd", readPcdTable},
      {"limits", readLimitsTable},
      {"management_processor", readManagementProcessorTable},
      {"ev_store", readEvStoreTable},
      {"default_ev_image", readDefaultEvImageTable},
      {"scan_chain", readScanChainTable},
      {"gpi", readGpiTable},
      {"region_protection", readRegionProtectionTable},
      {"default_nvram_image", readDefaultNvramImageTable},
      {"vga", readVgaTable},
      {"cost", readCostTable},
  };
  return kTables;
}

}  // namespace tvx::sim
