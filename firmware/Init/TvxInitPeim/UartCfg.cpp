// ConfigureUarts: routes the ASIC's two serial ports from EV "XJSBKT".
//
// Placeholder: comes with the UART configuration work; until then this step
// does nothing.
#include "Init/TvxInitPeim/SequenceSteps.h"

VOID ConfigureUarts (IN CONST TVX_FN0_PPI *Fn0Ppi, IN CONST EV_ACCESS_PPI *EvAccessPpi,
                     IN CONST DEVICE_CONFIG_PPI *DeviceConfigPpi) {
  (VOID) Fn0Ppi;
  (VOID) EvAccessPpi;
  (VOID) DeviceConfigPpi;
}
