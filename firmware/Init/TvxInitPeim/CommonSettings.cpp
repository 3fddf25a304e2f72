// SaveCommonSettingsToPcd: the maintenance switches and two settings,
// published as boolean PCDs for later modules.
//
// Placeholder: comes with the reset-cause work; until then this step does
// nothing.
#include "Init/TvxInitPeim/SequenceSteps.h"

VOID SaveCommonSettingsToPcd (IN CONST EV_ACCESS_PPI *EvAccessPpi, IN CONST TVX_FN0_NVRAM_PPI *Fn0NvramPpi) {
  (VOID) EvAccessPpi;
  (VOID) Fn0NvramPpi;
}
