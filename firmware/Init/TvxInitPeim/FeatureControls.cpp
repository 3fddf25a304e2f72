// The platform feature controls: GPI registers, the erase-defaults request,
// the UHCI controller and the SNA function.
//
// Placeholder: the controls come with the feature-control work; until then
// these steps do nothing.
#include "Init/TvxInitPeim/SequenceSteps.h"

VOID TarvexGpiInit (IN CONST TVX_FN0_PPI *Fn0Ppi) {
  (VOID) Fn0Ppi;
}

VOID HandleEraseDefaultsRequest (IN CONST TVX_FN0_NVRAM_PPI *Fn0NvramPpi) {
  (VOID) Fn0NvramPpi;
}

VOID TarvexUHCIControl (IN CONST TVX_FN0_PPI *Fn0Ppi, IN CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi) {
  (VOID) Fn0Ppi;
  (VOID) Fn2NvramPpi;
}

VOID DisableTarvexSNAFunction (IN CONST TVX_FN0_PPI *Fn0Ppi, IN CONST EV_ACCESS_PPI *EvAccessPpi) {
  (VOID) Fn0Ppi;
  (VOID) EvAccessPpi;
}
