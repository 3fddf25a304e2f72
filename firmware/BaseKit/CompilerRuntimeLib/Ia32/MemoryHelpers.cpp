// memcpy and memset, which the compiler calls for large structure copies
// and initialisations even in a freestanding build. They are the base
// kit's CopyMem and SetMem (which the compiler never turns back into these
// calls: the freestanding build does not recognise loops as library calls).
#include <Library/BaseMemoryLib.h>

extern "C" {

VOID *memcpy (VOID *Destination, CONST VOID *Source, UINTN Length) {
  return CopyMem (Destination, Source, Length);
}

VOID *memset (VOID *Buffer, INT32 Value, UINTN Length) {
  return SetMem (Buffer, Length, (UINT8)Value);
}

}  // extern "C"
