// One byte of the paged NVRAM store, changed in place.
#include "Init/TvxInitPeim/NvramByte.h"

#include <Library/DebugLib.h>

EFI_STATUS UpdateFn0NvramByte (IN CONST TVX_FN0_NVRAM_PPI *Fn0NvramPpi, IN UINT32 Offset, IN UINT8 Keep, IN UINT8 Set,
                               OUT UINT8 *Byte) {
  *Byte = 0;
  EFI_STATUS Status = Fn0NvramPpi->Fn0NvramRead (Fn0NvramPpi, Offset, 1, Byte);
  ASSERT_EFI_ERROR (Status);
  // Needed besides the assert, which a build may disable: without it a failed read would go on to
  // write a byte never read.
  if (EFI_ERROR (Status)) {
    *Byte = 0;
    return Status;
  }
  *Byte = (UINT8)((*Byte & Keep) | Set);
  Status = Fn0NvramPpi->Fn0NvramWrite (Fn0NvramPpi, Offset, 1, Byte);
  ASSERT_EFI_ERROR (Status);
  // After a failed write *Byte still holds the new value.
  return Status;
}
