// Writing one EV record, a byte at a time, from its location downward:
// length, name, value size (low byte first), value.
#include "Init/TvxInitPeim/EvStore.h"

#include <Library/BaseLib.h>
#include <Library/DebugLib.h>

namespace {

// One byte of the record; a failure is asserted and ends the record.
EFI_STATUS WriteRecordByte (CONST TVX_FN0_NVRAM_PPI *Ppi, UINTN Offset, UINT8 Byte) {
  EFI_STATUS Status = EvWriteByte (Ppi, Offset, Byte);
  ASSERT_EFI_ERROR (Status);
  return Status;
}

}  // namespace

EFI_STATUS EvWriteRecord (IN CONST TVX_FN0_NVRAM_PPI *Ppi, IN CONST CHAR8 *Name, IN UINTN Location, IN UINTN Size,
                          IN CONST VOID *Data) {
  UINTN NameLength = AsciiStrLen (Name);
  CONST UINT8 *Value = (CONST UINT8 *)Data;
  EFI_STATUS Status = WriteRecordByte (Ppi, Location, (UINT8)NameLength);
  for (UINTN Index = 0; !EFI_ERROR (Status) && Index < NameLength; Index++) {
    Status = WriteRecordByte (Ppi, Location - 1 - Index, (UINT8)Name[Index]);
  }
  if (!EFI_ERROR (Status)) {
    Status = WriteRecordByte (Ppi, Location - NameLength - 1, (UINT8)(Size & 0xFF));
  }
  if (!EFI_ERROR (Status)) {
    Status = WriteRecordByte (Ppi, Location - NameLength - 2, (UINT8)((Size >> 8) & 0xFF));
  }
  for (UINTN Index = 0; !EFI_ERROR (Status) && Index < Size; Index++) {
    Status = WriteRecordByte (Ppi, Location - NameLength - 3 - Index, Value[Index]);
  }
  return Status;
}
