// Where the default EV image lies in flash, and the search for its
// signature there.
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

  if (FindFlashSignature (Base, Length, Signature, Address)) {
    return EFI_SUCCESS;
  }
  *Address = Base + Length;
  return EFI_NOT_FOUND;
}
