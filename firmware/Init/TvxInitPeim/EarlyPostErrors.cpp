// SetEarlyPostErrors: the early-POST-error bytes 0 and 1 of the NVRAM, whose
// bits are only ever set.
#include "Init/TvxInitPeim/SequenceSteps.h"

#include <Library/DebugLib.h>

VOID SetEarlyPostErrors (IN CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi, IN UINT8 Offset, IN UINT8 Bits) {
  DEBUG ((DEBUG_INFO, "%a\n", __func__));
  UINT8 Errors = 0;
  EFI_STATUS Status = Fn2NvramPpi->Fn2NvramRead (Fn2NvramPpi, Offset, 1, &Errors);
  ASSERT_EFI_ERROR (Status);
  Errors |= Bits;
  Status = Fn2NvramPpi->Fn2NvramWrite (Fn2NvramPpi, Offset, 1, 1, &Errors);
  ASSERT_EFI_ERROR (Status);
}
