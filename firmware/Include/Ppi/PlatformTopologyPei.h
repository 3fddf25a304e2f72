// PlatformTopologyPeiPpi of the platform module: a table of platform hooks of
// which this module calls only the fourteenth, PlatformTarvexGpioInit.
#pragma once

#include <Base.h>

inline constexpr EFI_GUID gPlatformTopologyPeiPpiGuid = {
    0xEF7C8733, 0xEA29, 0x40F3, {0xB7, 0xB2, 0x3B, 0xBF, 0x63, 0x70, 0x70, 0xF0}};

// The hooks before PlatformTarvexGpioInit are not called by this module;
// their slots keep the interface layout.
typedef VOID (EFIAPI *PLATFORM_TOPOLOGY_HOOK) (VOID);
typedef EFI_STATUS (EFIAPI *PLATFORM_TARVEX_GPIO_INIT) (VOID);

#define PLATFORM_TOPOLOGY_HOOKS_BEFORE_GPIO_INIT 13

typedef struct {
  PLATFORM_TOPOLOGY_HOOK Hooks[PLATFORM_TOPOLOGY_HOOKS_BEFORE_GPIO_INIT];
  PLATFORM_TARVEX_GPIO_INIT PlatformTarvexGpioInit;
} PLATFORM_TOPOLOGY_PEI_PPI;
