// Comparison of ordinary buffers, a word at a time where both line up.
#include <Library/BaseMemoryLib.h>

#include "MemoryWords.h"

// Difference of the first differing bytes (DestinationBuffer's minus
// SourceBuffer's, as unsigned values); 0 when the Length bytes are equal.
INTN EFIAPI CompareMem (IN CONST VOID *DestinationBuffer, IN CONST VOID *SourceBuffer, IN UINTN Length) {
  CONST UINT8 *First = (CONST UINT8 *)DestinationBuffer;
  CONST UINT8 *Second = (CONST UINT8 *)SourceBuffer;
  UINTN Index = 0;
  if (MemoryWordsLineUp (First, Second)) {
    for (; Index < Length && !MemoryWordAligned (First + Index); Index++) {
      if (First[Index] != Second[Index]) {
        return (INTN)First[Index] - (INTN)Second[Index];
      }
    }
    // Equal words are skipped; the bytes of the first unequal word are
    // compared one by one below, which finds its first differing byte.
    while (Length - Index >= MEMORY_WORD_SIZE &&
           *(CONST MEMORY_WORD *)(First + Index) == *(CONST MEMORY_WORD *)(Second + Index)) {
      Index += MEMORY_WORD_SIZE;
    }
  }
  for (; Index < Length; Index++) {
    if (First[Index] != Second[Index]) {
      return (INTN)First[Index] - (INTN)Second[Index];
    }
  }
  return 0;
}
