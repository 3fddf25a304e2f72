// Finding a byte value in an ordinary buffer, a word at a time where the
// buffer is aligned.
#include <Library/BaseMemoryLib.h>

#include "MemoryWords.h"

namespace {

// TRUE when some byte of Word is zero. (Word - 0x01..01) & ~Word sets a
// byte's top bit only where a borrow ran through it or where it held 0; the
// lowest byte so marked is a zero byte, so the test has no false answers.
BOOLEAN HasZeroByte (UINTN Word) {
  UINTN Low = MemoryWordOfBytes (0x01);
  UINTN High = MemoryWordOfBytes (0x80);
  return (BOOLEAN)(((Word - Low) & ~Word & High) != 0);
}

}  // namespace

// The first of the Length bytes of Buffer that equals Value, or NULL when
// none does.
VOID *EFIAPI ScanMem8 (IN CONST VOID *Buffer, IN UINTN Length, IN UINT8 Value) {
  CONST UINT8 *Bytes = (CONST UINT8 *)Buffer;
  UINTN Index = 0;
  for (; Index < Length && !MemoryWordAligned (Bytes + Index); Index++) {
    if (Bytes[Index] == Value) {
      return (VOID *)(Bytes + Index);
    }
  }
  // Words holding no byte of the value are skipped; the bytes of the first
  // word that holds one are looked at one by one below.
  UINTN Pattern = MemoryWordOfBytes (Value);
  while (Length - Index >= MEMORY_WORD_SIZE && !HasZeroByte (*(CONST MEMORY_WORD *)(Bytes + Index) ^ Pattern)) {
    Index += MEMORY_WORD_SIZE;
  }
  for (; Index < Length; Index++) {
    if (Bytes[Index] == Value) {
      return (VOID *)(Bytes + Index);
    }
  }
  return NULL;
}
