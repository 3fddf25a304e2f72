// Asserted single-element accesses to function 0's window.
#include "Init/TvxInitPeim/Fn0Register.h"

#include <Library/DebugLib.h>

// Wraps Fn0Ppi so that a failed single-element access asserts and still returns its status;
// UpdateFn0Register8 builds its read-modify-write from the two wrappers.
EFI_STATUS ReadFn0Register (IN CONST TVX_FN0_PPI *Fn0Ppi, IN UINT16 Register, IN UINT8 Width, OUT VOID *Value) {
  EFI_STATUS Status = Fn0Ppi->Fn0Read (Fn0Ppi, Register, Width, 1, Value);
  ASSERT_EFI_ERROR (Status);
  return Status;
}

EFI_STATUS WriteFn0Register (IN CONST TVX_FN0_PPI *Fn0Ppi, IN UINT16 Register, IN UINT8 Width, IN CONST VOID *Value) {
  EFI_STATUS Status = Fn0Ppi->Fn0Write (Fn0Ppi, Register, Width, 1, Value);
  ASSERT_EFI_ERROR (Status);
  return Status;
}

VOID UpdateFn0Register8 (IN CONST TVX_FN0_PPI *Fn0Ppi, IN UINT16 Register, IN UINT8 Clear, IN UINT8 Set) {
  UINT8 Value = 0;
  (VOID) ReadFn0Register (Fn0Ppi, Register, 1, &Value);
  // Set is applied after Clear and wins: 0x35 with Clear 0x0F and Set 0x01 becomes 0x31.
  Value = (UINT8)((Value & ~Clear) | Set);
  (VOID) WriteFn0Register (Fn0Ppi, Register, 1, &Value);
}
