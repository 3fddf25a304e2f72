// The platform modules' PPIs, installed as a scenario chooses.
#include "sim/pei/PlatformModules.h"

#include <stdexcept>
#include <utility>

#include "sim/pei/DeviceConfigPpi.h"
#include "sim/pei/MemoryDiscoveredPpi.h"
#include "sim/pei/PcdPpi.h"
#include "sim/pei/PeiCore.h"
#include "sim/pei/PlatformTopologyPeiPpi.h"
#include "sim/pei/StallPpi.h"

namespace tvx::sim {

namespace {
// Puts the PPIs that a scenario's configuration switches on into a PEI core, each as its own
// descriptor list. A refused descriptor becomes an exception, which ends the installation and
// leaves the earlier PPIs in the core.
void installOrThrow(PeiCore& core, const EFI_PEI_PPI_DESCRIPTOR& descriptor) {
  if (core.installPlatformPpi(&descriptor) != EFI_SUCCESS) {
    throw std::logic_error("the PEI core refused a platform PPI descriptor");
  }
}
}  // namespace

// The topology reads config_, not the parameter, which has been moved from by then. This relies on
// config_ being declared before topology_.
PlatformModules::PlatformModules(PlatformConfig config) : config_(std::move(config)), topology_(config_.pciTopology) {}

void PlatformModules::install(PeiCore& core) const {
  if (config_.pcdPpi) installOrThrow(core, pcdPpiDescriptor());
  if (config_.stallPpi) installOrThrow(core, stallPpiDescriptor());
  if (config_.platformTopologyPeiPpi) installOrThrow(core, platformTopologyPeiPpiDescriptor());
  if (config_.pciTopologyPpi) installOrThrow(core, pciTopologyPpiDescriptor());
  if (config_.deviceConfigPpi) installOrThrow(core, deviceConfigPpiDescriptor());
}

EFI_STATUS PlatformModules::signalMemoryDiscovered(PeiCore& core) const {
  // The qualified name reaches the free function; unqualified, the call would find this member and
  // recurse.
  return tvx::sim::signalMemoryDiscovered(core);
}

const PlatformConfig& PlatformModules::config() const {
  return config_;
}
const PciTopology& PlatformModules::pciTopology() const {
  return topology_;
}

}  // namespace tvx::sim
