// Byte copy between ordinary buffers that may overlap.
#include <Library/BaseMemoryLib.h>

// Copies Length bytes from SourceBuffer to DestinationBuffer as if through a
// temporary buffer, so overlapping ranges work in both directions; returns
// DestinationBuffer.
VOID *EFIAPI CopyMem (OUT VOID *DestinationBuffer, IN CONST VOID *SourceBuffer, IN UINTN Length) {
  UINT8 *Destination = (UINT8 *)DestinationBuffer;
  CONST UINT8 *Source = (CONST UINT8 *)SourceBuffer;
  if (Length == 0 || Destination == Source) {
    return DestinationBuffer;
  }
  // Compared as addresses: the buffers need not be parts of one object.
  if ((UINTN)Destination < (UINTN)Source) {
    for (UINTN Index = 0; Index < Length; Index++) {
      Destination[Index] = Source[Index];
    }
  } else {
    // The destination starts above the source: copy from the end down so
    // that no source byte is overwritten before it is read.
    for (UINTN Index = Length; Index > 0; Index--) {
      Destination[Index - 1] = Source[Index - 1];
    }
  }
  return DestinationBuffer;
}
