// The EFI_PEI_PCD_PPI the platform installs: a constant table whose members
// find the PCD database of the boot bound to the calling thread.
#pragma once

#include "sim/common/PeiAbi.h"

namespace tvx::sim {

// The PPI interface; its members throw std::logic_error when the current
// boot has no PCD database.
const EFI_PEI_PCD_PPI& pcdPpi();
// A one-entry descriptor list installing pcdPpi().
const EFI_PEI_PPI_DESCRIPTOR& pcdPpiDescriptor();

}  // namespace tvx::sim
