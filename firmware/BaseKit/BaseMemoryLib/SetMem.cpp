// Filling ordinary buffers with one byte value, a word at a time where the
// buffer is aligned.
#include <Library/BaseMemoryLib.h>

#include "MemoryWords.h"

// Sets the Length bytes of Buffer to Value; returns Buffer.
VOID *EFIAPI SetMem (OUT VOID *Buffer, IN UINTN Length, IN UINT8 Value) {
  UINT8 *Bytes = (UINT8 *)Buffer;
  UINTN Index = 0;
  for (; Index < Length && !MemoryWordAligned (Bytes + Index); Index++) {
    Bytes[Index] = Value;
  }
  UINTN Word = MemoryWordOfBytes (Value);
  for (; Length - Index >= MEMORY_WORD_SIZE; Index += MEMORY_WORD_SIZE) {
    *(MEMORY_WORD *)(Bytes + Index) = Word;
  }
  for (; Index < Length; Index++) {
    Bytes[Index] = Value;
  }
  return Buffer;
}

// Sets the Length bytes of Buffer to zero; returns Buffer.
VOID *EFIAPI ZeroMem (OUT VOID *Buffer, IN UINTN Length) {
  return SetMem (Buffer, Length, 0);
}
