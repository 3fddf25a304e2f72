// IopPostStatus: the reset-cause report.
//
// Placeholder: it comes with the reset-cause work; until then it does
// nothing.
#include "Init/TvxInitPeim/SequenceSteps.h"

UINT16 IopPostStatus (IN CONST TVX_FN0_PPI *Fn0Ppi, IN CONST TVX_FN0_NVRAM_PPI *Fn0NvramPpi) {
  (VOID) Fn0Ppi;
  (VOID) Fn0NvramPpi;
  return 0;
}
