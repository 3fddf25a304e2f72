// Filling ordinary buffers with one byte value.
#include <Library/BaseMemoryLib.h>

// Sets the Length bytes of Buffer to Value; returns Buffer.
VOID *EFIAPI SetMem (OUT VOID *Buffer, IN UINTN Length, IN UINT8 Value) {
  UINT8 *Bytes = (UINT8 *)Buffer;
  for (UINTN Index = 0; Index < Length; Index++) {
    Bytes[Index] = Value;
  }
  return Buffer;
}

// Sets the Length bytes of Buffer to zero; returns Buffer.
VOID *EFIAPI ZeroMem (OUT VOID *Buffer, IN UINTN Length) {
  return SetMem (Buffer, Length, 0);
}
