// The stall PPI on the virtual clock.
#include "sim/pei/StallPpi.h"

#include <stdexcept>
#include <string>

#include "sim/common/BootContext.h"
#include "sim/machine/Machine.h"
#include "sim/pei/PeiCore.h"

namespace tvx::sim {

namespace {

// Serves stalls by moving the virtual clock of the current boot's machine. A machine is required,
// while a PEI core is optional and matters only for injected failures.
EFI_STATUS EFIAPI Stall(const EFI_PEI_SERVICES**, const EFI_PEI_STALL_PPI*, UINTN microseconds) {
  BootContext& boot = currentBoot();
  if (boot.machine == nullptr) throw std::logic_error("the current boot has no machine");
  // This check also counts the call, so it must run once per stall. It comes before the wait, so a
  // failed stall leaves the clock where it was.
  if (boot.pei != nullptr && boot.pei->failsHere(PeiService::Stall)) {
    // A failed stall returns at once.
    boot.pei->recordPlatformFailure("Stall " + std::to_string(microseconds) + " us -> Device Error");
    return EFI_DEVICE_ERROR;
  }
  boot.machine->wait(WaitKind::Stall, microseconds);
  return EFI_SUCCESS;
}

// With a resolution of 1, the argument is already in microseconds and needs no scaling.
constexpr EFI_PEI_STALL_PPI kStallPpi = {1, &Stall};
constexpr EFI_PEI_PPI_DESCRIPTOR kDescriptor = {EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST,
                                                &gEfiPeiStallPpiGuid, &kStallPpi};

}  // namespace

const EFI_PEI_STALL_PPI& stallPpi() {
  return kStallPpi;
}
const EFI_PEI_PPI_DESCRIPTOR& stallPpiDescriptor() {
  return kDescriptor;
}

}  // namespace tvx::sim
