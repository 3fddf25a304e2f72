// The system configuration flow: validation and repair of the NVRAM
// configuration on the first PEI pass, region locks on later passes.
//
// Placeholder: the flow comes with the configuration work; until then these
// steps do nothing.
#include "Init/TvxInitPeim/SequenceSteps.h"

VOID HandleSystemConfiguration (IN CONST TVX_FN0_PPI *Fn0Ppi, IN CONST DEVICE_CONFIG_PPI *DeviceConfigPpi,
                                IN CONST EV_ACCESS_PPI *EvAccessPpi, IN CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi) {
  (VOID) Fn0Ppi;
  (VOID) DeviceConfigPpi;
  (VOID) EvAccessPpi;
  (VOID) Fn2NvramPpi;
}

VOID LockNvramRegions (VOID) {}
