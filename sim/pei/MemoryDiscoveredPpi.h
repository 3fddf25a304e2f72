// The memory-discovered signal: the PPI the PEI core installs once
// permanent memory is in place. It has no interface.
#pragma once

#include "sim/common/PeiAbi.h"

namespace tvx::sim {

class PeiCore;

// Installs gEfiPeiMemoryDiscoveredPpiGuid (null interface) into `core` on
// behalf of the platform, running the notifications registered for it.
EFI_STATUS signalMemoryDiscovered(PeiCore& core);

}  // namespace tvx::sim
