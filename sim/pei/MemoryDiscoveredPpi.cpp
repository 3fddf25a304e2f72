// The memory-discovered signal.
#include "sim/pei/MemoryDiscoveredPpi.h"

#include "sim/pei/PeiCore.h"

namespace tvx::sim {

namespace {
// Announces permanent memory by installing one constant descriptor through the core; it has static
// storage, so its address stays valid after the call returns.
constexpr EFI_PEI_PPI_DESCRIPTOR kDescriptor = {EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST,
                                                &gEfiPeiMemoryDiscoveredPpiGuid, nullptr};
}  // namespace

EFI_STATUS signalMemoryDiscovered(PeiCore& core) {
  return core.installPlatformPpi(&kDescriptor);
}

}  // namespace tvx::sim
