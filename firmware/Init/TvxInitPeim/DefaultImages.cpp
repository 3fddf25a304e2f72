// Default images in flash: finding an image by its signature in its area,
// and reading it without ever passing the area's end.
#include "Init/TvxInitPeim/NvramCfg.h"

#include <Library/BaseMemoryLib.h>
#include <Library/IoLib.h>

namespace {

constexpr UINT64 AddressSpaceEnd = 0x100000000ull;

// Flash is read in blocks of this many positions (plus the three bytes the
// last comparison of a block needs).
constexpr UINT32 SearchBlock = 0x100;

}  // namespace

BOOLEAN FindDefaultImage (IN CONST DEFAULT_IMAGE_AREA *Area, IN UINT32 Signature, OUT DEFAULT_IMAGE *Image) {
  UINT64 End = (UINT64)Area->Base + Area->Size;
  if (End > AddressSpaceEnd) {
    End = AddressSpaceEnd;
  }
  UINT64 Available = End - Area->Base;
  if (Available < sizeof (UINT32)) {
    return FALSE;
  }

  UINT64 Positions = Available - (sizeof (UINT32) - 1);
  UINT8 Bytes[SearchBlock + sizeof (UINT32) - 1];
  for (UINT64 Start = 0; Start < Positions; Start += SearchBlock) {
    UINT32 Count = (UINT32)(Positions - Start < SearchBlock ? Positions - Start : SearchBlock);
    MmioReadBuffer8 ((UINTN)(Area->Base + Start), Count + sizeof (UINT32) - 1, Bytes);
    for (UINT32 Index = 0; Index < Count; Index++) {
      UINT32 Value;
      CopyMem (&Value, &Bytes[Index], sizeof (Value));
      if (Value == Signature) {
        UINT64 Address = Area->Base + Start + Index + sizeof (UINT32);
        Image->Address = (UINT32)Address;
        Image->Remaining = (UINT32)(End - Address);
        return TRUE;
      }
    }
  }
  return FALSE;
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
