// The other platform modules as far as TvxInitPeim meets them: which of
// their PPIs are present, and the state behind them (the PCI topology).
#pragma once

#include <vector>

#include "sim/common/PeiAbi.h"
#include "sim/pei/PciTopologyPpi.h"

namespace tvx::sim {

class PeiCore;

// Filled by the scenario; every PPI is present unless it says otherwise.
struct PlatformConfig {
  bool pcdPpi = true;
  bool stallPpi = true;
  bool platformTopologyPeiPpi = true;
  bool pciTopologyPpi = true;
  bool deviceConfigPpi = true;
  std::vector<PciTopologyNode> pciTopology;
};

class PlatformModules {
 public:
  // Takes the scenario's choices; installs nothing yet.
  explicit PlatformModules(PlatformConfig config = {});
  PlatformModules(const PlatformModules&) = delete;
  PlatformModules& operator=(const PlatformModules&) = delete;

  // Installs the present PPIs into `core` on behalf of the platform, one
  // list each, in the order of PlatformConfig's fields.
  void install(PeiCore& core) const;
  // Installs the memory-discovered signal into `core`.
  EFI_STATUS signalMemoryDiscovered(PeiCore& core) const;

  const PlatformConfig& config() const;
  // The topology behind PciTopologyPpi, built from the configuration.
  const PciTopology& pciTopology() const;

 private:
  PlatformConfig config_;
  PciTopology topology_;
};

}  // namespace tvx::sim
