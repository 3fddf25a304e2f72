// Where the default EV image lies in flash, and the signature search over
// that area. Flash is read in chunks through the memory-mapped window.
#include "Library/ZtEvUtilLib/ZtEvUtilInternal.h"

#include <Guid/TvxTokenSpaces.h>
#include <Library/IoLib.h>
#include <Library/PcdLib.h>
#include <Library/ZtEvUtilLib.h>
#include <TvxPcdTokens.h>

namespace {

// The areas, in the order they are chosen.
constexpr UINTN UserDefaultsFlag = 0xFFDA0000;  // 1: user-defined defaults present
constexpr UINTN UserDefaultsBase = 0xFFDA0001;
constexpr UINTN UserDefaultsLength = 0x10000;
constexpr UINTN DefaultBinaryBase = 0xFFD40000;
constexpr UINTN DefaultBinaryLength = 0x50000;
constexpr UINTN BuiltInBase = 0xFF801000;
constexpr UINTN BuiltInLength = 0xF000;

constexpr UINTN SignatureSize = 4;
constexpr UINTN ChunkPositions = 256;

UINT32 ReadUint32 (CONST UINT8 *Bytes) {
  return (UINT32)Bytes[0] | (UINT32)Bytes[1] << 8 | (UINT32)Bytes[2] << 16 | (UINT32)Bytes[3] << 24;
}

}  // namespace

VOID DefaultEvImageArea (OUT UINTN *Base, OUT UINTN *Length) {
  if (MmioRead8 (UserDefaultsFlag) == 1) {
    *Base = UserDefaultsBase;
    *Length = UserDefaultsLength;
  } else if (PcdGetExBool (&gTvxPlatformTokenSpaceGuid, PcdDefaultBinaryPresent)) {
    *Base = DefaultBinaryBase;
    *Length = DefaultBinaryLength;
  } else {
    *Base = BuiltInBase;
    *Length = BuiltInLength;
  }
}

EFI_STATUS EFIAPI FindDefaultEvImage (IN UINT32 Signature, OUT UINTN *Address) {
  UINTN Base;
  UINTN Length;
  DefaultEvImageArea (&Base, &Length);

  // Each chunk holds the bytes of ChunkPositions positions and the three
  // that the last one's comparison needs. Positions with fewer than four
  // bytes left in the area are not compared: they would read past it.
  UINT8 Chunk[ChunkPositions + SignatureSize - 1];
  for (UINTN Start = 0; Start + SignatureSize <= Length; Start += ChunkPositions) {
    UINTN Bytes = Length - Start < sizeof (Chunk) ? Length - Start : sizeof (Chunk);
    MmioReadBuffer8 (Base + Start, Bytes, Chunk);
    for (UINTN Position = 0; Position < ChunkPositions && Position + SignatureSize <= Bytes; Position++) {
      if (ReadUint32 (Chunk + Position) == Signature) {
        *Address = Base + Start + Position;
        return EFI_SUCCESS;
      }
    }
  }
  *Address = Base + Length;
  return EFI_NOT_FOUND;
}
