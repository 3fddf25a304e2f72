// Copy between ordinary buffers that may overlap, a word at a time where both
// buffers line up.
#include <Library/BaseMemoryLib.h>

#include "MemoryWords.h"

// Copies Length bytes from SourceBuffer to DestinationBuffer as if through a
// temporary buffer, so overlapping ranges work in both directions; returns
// DestinationBuffer.
VOID *EFIAPI CopyMem (OUT VOID *DestinationBuffer, IN CONST VOID *SourceBuffer, IN UINTN Length) {
  UINT8 *Destination = (UINT8 *)DestinationBuffer;
  CONST UINT8 *Source = (CONST UINT8 *)SourceBuffer;
  if (Length == 0 || Destination == Source) {
    return DestinationBuffer;
  }
  // A copy no longer than a word (the typed values callers move through
  // CopyMem) goes byte by byte at once, without setting up the word loop.
  if (Length <= MEMORY_WORD_SIZE) {
    if ((UINTN)Destination < (UINTN)Source) {
      for (UINTN Index = 0; Index < Length; Index++) {
        Destination[Index] = Source[Index];
      }
    } else {
      for (UINTN Index = Length; Index > 0; Index--) {
        Destination[Index - 1] = Source[Index - 1];
      }
    }
    return DestinationBuffer;
  }
  // Words move only when both buffers can be aligned at once. Two such
  // buffers that overlap are then at least a word apart, so a word is always
  // read before any of its bytes is overwritten.
  BOOLEAN Words = MemoryWordsLineUp (Destination, Source);
  // Compared as addresses: the buffers need not be parts of one object.
  if ((UINTN)Destination < (UINTN)Source) {
    UINTN Index = 0;
    if (Words) {
      for (; Index < Length && !MemoryWordAligned (Destination + Index); Index++) {
        Destination[Index] = Source[Index];
      }
      for (; Length - Index >= MEMORY_WORD_SIZE; Index += MEMORY_WORD_SIZE) {
        *(MEMORY_WORD *)(Destination + Index) = *(CONST MEMORY_WORD *)(Source + Index);
      }
    }
    for (; Index < Length; Index++) {
      Destination[Index] = Source[Index];
    }
  } else {
    // The destination starts above the source: copy from the end down so
    // that no source byte is overwritten before it is read.
    UINTN Index = Length;
    if (Words) {
      for (; Index > 0 && !MemoryWordAligned (Destination + Index); Index--) {
        Destination[Index - 1] = Source[Index - 1];
      }
      for (; Index >= MEMORY_WORD_SIZE; Index -= MEMORY_WORD_SIZE) {
        *(MEMORY_WORD *)(Destination + Index - MEMORY_WORD_SIZE) = *(CONST MEMORY_WORD *)(Source + Index - MEMORY_WORD_SIZE);
      }
    }
    for (; Index > 0; Index--) {
      Destination[Index - 1] = Source[Index - 1];
    }
  }
  return DestinationBuffer;
}
