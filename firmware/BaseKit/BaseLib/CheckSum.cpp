// 8-bit sums and checksums of byte buffers.
#include <Library/BaseLib.h>

// Sum of the Length bytes of Buffer, modulo 0x100.
UINT8 EFIAPI CalculateSum8 (IN CONST UINT8 *Buffer, IN UINTN Length) {
  UINT8 Sum = 0;
  for (UINTN Index = 0; Index < Length; Index++) {
    Sum = (UINT8)(Sum + Buffer[Index]);
  }
  return Sum;
}

// The byte that, added to the Length bytes of Buffer, gives a sum of 0
// modulo 0x100.
UINT8 EFIAPI CalculateCheckSum8 (IN CONST UINT8 *Buffer, IN UINTN Length) {
  return (UINT8)(0x100 - CalculateSum8 (Buffer, Length));
}
