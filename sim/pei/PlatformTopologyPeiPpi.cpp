// The platform topology hooks.
#include "sim/pei/PlatformTopologyPeiPpi.h"

#include <string>

#include "sim/pei/PlatformEvent.h"

namespace tvx::sim {

namespace {

// Provides a PPI whose functions do nothing but leave a line in the current boot's event log. The
// template gives every unexpected slot a function of its own, so the text tells which slot was
// called.
template <int N>
VOID EFIAPI UnexpectedHook() {
  recordPlatformEvent("unexpected call to platform hook " + std::to_string(N));
}

EFI_STATUS EFIAPI PlatformTarvexGpioInit() {
  recordPlatformEvent("PlatformTarvexGpioInit called");
  return EFI_SUCCESS;
}

// Position decides the number: the third slot holds UnexpectedHook<3> and logs "platform hook 3".
constexpr PLATFORM_TOPOLOGY_PEI_PPI kPlatformTopologyPeiPpi = {
    {&UnexpectedHook<1>, &UnexpectedHook<2>, &UnexpectedHook<3>, &UnexpectedHook<4>, &UnexpectedHook<5>,
     &UnexpectedHook<6>, &UnexpectedHook<7>, &UnexpectedHook<8>, &UnexpectedHook<9>, &UnexpectedHook<10>,
     &UnexpectedHook<11>, &UnexpectedHook<12>, &UnexpectedHook<13>},
    &PlatformTarvexGpioInit};
// A larger array would otherwise compile, with null pointers in the slots left without an
// initializer.
static_assert(PLATFORM_TOPOLOGY_HOOKS_BEFORE_GPIO_INIT == 13, "one UnexpectedHook per slot");

constexpr EFI_PEI_PPI_DESCRIPTOR kDescriptor = {EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST,
                                                &gPlatformTopologyPeiPpiGuid, &kPlatformTopologyPeiPpi};

}  // namespace

const PLATFORM_TOPOLOGY_PEI_PPI& platformTopologyPeiPpi() {
  return kPlatformTopologyPeiPpi;
}
const EFI_PEI_PPI_DESCRIPTOR& platformTopologyPeiPpiDescriptor() {
  return kDescriptor;
}

}  // namespace tvx::sim
