// The platform's stall PPI (gEfiPeiStallPpiGuid): waits on the simulated
// machine's virtual clock.
#pragma once

#include "sim/common/PeiAbi.h"

namespace tvx::sim {

// The interface: Resolution 1 us; Stall advances the current boot's machine
// clock by the given microseconds (and so may end the boot as a hang).
const EFI_PEI_STALL_PPI& stallPpi();
// A one-entry descriptor list installing stallPpi().
const EFI_PEI_PPI_DESCRIPTOR& stallPpiDescriptor();

}  // namespace tvx::sim
