// Default images in flash: finding an image by its signature in its area,
// and reading it without ever passing the area's end.
#include "Init/TvxInitPeim/NvramCfg.h"

#include <Library/IoLib.h>
#include <Library/ZtEvUtilLib.h>

BOOLEAN FindDefaultImage (IN CONST DEFAULT_IMAGE_AREA *Area, IN UINT32 Signature, OUT DEFAULT_IMAGE *Image) {
  UINTN Found;
  if (!FindFlashSignature (Area->Base, Area->Size, Signature, &Found)) {
    return FALSE;
  }
  // The search ends below 4 GiB, and so does the image.
  UINT64 End = (UINT64)Area->Base + Area->Size;
  if (End > 0x100000000ull) {
    End = 0x100000000ull;
  }
  UINT64 Address = (UINT64)Found + sizeof (UINT32);
  Image->Address = (UINT32)Address;
  Image->Remaining = (UINT32)(End - Address);
  return TRUE;
}

UINT32 ReadDefaultImage (IN OUT DEFAULT_IMAGE *Image, OUT VOID *Buffer, IN UINT32 Length) {
  UINT32 Count = Image->Remaining < Length ? Image->Remaining : Length;
  if (Count != 0) {
    MmioReadBuffer8 (Image->Address, Count, (UINT8 *)Buffer);
    Image->Address += Count;
    Image->Remaining -= Count;
  }
  return Count;
}
