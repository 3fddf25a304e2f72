// TvxAsicEarlySetup: the ASIC's feature enables and two configuration
// registers of logical device 0, set before the enumeration.
//
// Placeholder: the register set-up comes with the reset-cause work; until
// then this step does nothing.
#include "Init/TvxInitPeim/SequenceSteps.h"

VOID TvxAsicEarlySetup (IN CONST TVX_FN0_PPI *Fn0Ppi, IN CONST DEVICE_CONFIG_PPI *DeviceConfigPpi) {
  (VOID) Fn0Ppi;
  (VOID) DeviceConfigPpi;
}
