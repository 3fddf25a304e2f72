// The list of scenario tables. A new table is one reader file in this
// directory and one line here.
#include "sim/boot/ScenarioTables.h"

namespace tvx::sim {

// Pairs each table's name with its reader. The order matters where tables write to the same store:
// rtc follows cmos, whose register B selects the date's format, ev_store and identity follow
// nvram, whose fill would overwrite them, and flash_image and variable_store_image follow flash
// for the same reason.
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
      {"default_cmos_image", readDefaultCmosImageTable},
      {"default_asset_tag_image", readDefaultAssetTagImageTable},
      {"flash_image", readFlashImageTable},
      {"variable_store_image", readVariableStoreImageTable},
      {"identity", readIdentityTable},
      {"warm_reset", readWarmResetTable},
      {"power_loss", readPowerLossTable},
  };
  // The span refers to the array without owning it, and stays valid after the return because the
  // array is static.
  return kTables;
}

}  // namespace tvx::sim
