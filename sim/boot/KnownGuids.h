// Names of the GUIDs a report shows (PPIs, token spaces, HOBs), written from
// the simulator's side so that a wrong GUID in the module shows up unnamed.
#pragma once

#include <string>

#include "sim/common/PeiAbi.h"

namespace tvx::sim {

// "Fn0Ppi", "gTvxAsicTokenSpaceGuid", ...; empty when unknown.
std::string knownGuidName(const EFI_GUID& guid);

}  // namespace tvx::sim
