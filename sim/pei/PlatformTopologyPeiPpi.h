// PlatformTopologyPeiPpi of the platform module: thirteen hooks this module
// has no business calling, and PlatformTarvexGpioInit.
#pragma once

#include "sim/common/PeiAbi.h"

namespace tvx::sim {

// The interface. Hook N (1-13) records "unexpected call to platform hook N";
// PlatformTarvexGpioInit records "PlatformTarvexGpioInit called" and
// returns EFI_SUCCESS. Both record into the current boot's event log.
const PLATFORM_TOPOLOGY_PEI_PPI& platformTopologyPeiPpi();
const EFI_PEI_PPI_DESCRIPTOR& platformTopologyPeiPpiDescriptor();

}  // namespace tvx::sim
