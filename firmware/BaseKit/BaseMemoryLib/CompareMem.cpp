// Byte-wise comparison of ordinary buffers.
#include <Library/BaseMemoryLib.h>

// Difference of the first differing bytes (DestinationBuffer's minus
// SourceBuffer's, as unsigned values); 0 when the Length bytes are equal.
INTN EFIAPI CompareMem (IN CONST VOID *DestinationBuffer, IN CONST VOID *SourceBuffer, IN UINTN Length) {
  CONST UINT8 *First = (CONST UINT8 *)DestinationBuffer;
  CONST UINT8 *Second = (CONST UINT8 *)SourceBuffer;
  for (UINTN Index = 0; Index < Length; Index++) {
    if (First[Index] != Second[Index]) {
      return (INTN)First[Index] - (INTN)Second[Index];
    }
  }
  return 0;
}
