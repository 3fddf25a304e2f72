// IopPostStatus (the reset-cause report) and SetEarlyPostErrors (bits of
// the early-POST-error bytes in NVRAM).
//
// Placeholder: both come with the reset-cause work; until then they do
// nothing.
#include "Init/TvxInitPeim/SequenceSteps.h"

UINT16 IopPostStatus (IN CONST TVX_FN0_PPI *Fn0Ppi, IN CONST TVX_FN0_NVRAM_PPI *Fn0NvramPpi) {
  (VOID) Fn0Ppi;
  (VOID) Fn0NvramPpi;
  return 0;
}

VOID SetEarlyPostErrors (IN CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi, IN UINT8 Offset, IN UINT8 Bits) {
  (VOID) Fn2NvramPpi;
  (VOID) Offset;
  (VOID) Bits;
}
