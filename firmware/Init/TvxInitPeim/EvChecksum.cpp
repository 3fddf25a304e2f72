// The EV area's checksum word: at the lower bound L, little-endian, the
// value that makes it and the bytes L + 3 ... 0xFFFF sum to 0 modulo
// 0x10000. The byte at L + 2 is outside the sum.
#include "Init/TvxInitPeim/EvStore.h"

#include <Library/DebugLib.h>

EFI_STATUS EvUpdateChecksum (IN CONST TVX_FN0_NVRAM_PPI *Ppi) {
  UINTN Lower = EvAreaLowerBound (Ppi);
  if (Lower == 0) {
    return EFI_NOT_READY;
  }
  UINT16 Sum = 0;
  for (UINTN Offset = EV_AREA_TOP; Offset >= Lower + 3; Offset--) {
    UINT8 Byte = 0;
    EFI_STATUS Status = EvReadByte (Ppi, Offset, &Byte);
    ASSERT_EFI_ERROR (Status);
    Sum = (UINT16)(Sum - Byte);
  }
  UINT8 Word[2] = {(UINT8)(Sum & 0xFF), (UINT8)(Sum >> 8)};
  EFI_STATUS Status = Ppi->Fn0NvramWrite (Ppi, (UINT32)Lower, sizeof (Word), Word);
  ASSERT_EFI_ERROR (Status);
  return EFI_SUCCESS;
}
