// The "$NVH" defaults: which flash images the default configuration writes
// into the NVRAM, and the byte-by-byte write of one image. An image ends
// where its flash area ends, whatever its entry count claims.
#include "Init/TvxInitPeim/NvramCfg.h"

#include <Library/DebugLib.h>

namespace {

// Entry: UINT16 Offset, UINT8 Length, Length data bytes.
constexpr UINT32 EntryHeaderSize = 3;

// Writes every entry of the "$NVH" image in Area; FALSE when the area holds
// none.
BOOLEAN ApplyNvramImage (CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi, CONST DEFAULT_IMAGE_AREA *Area) {
  DEFAULT_IMAGE Image;
  if (!FindDefaultImage (Area, DEFAULT_IMAGE_NVRAM_SIGNATURE, &Image)) {
    return FALSE;
  }
  UINT8 CountBytes[2] = {};
  if (ReadDefaultImage (&Image, CountBytes, sizeof (CountBytes)) != sizeof (CountBytes)) {
    return TRUE;
  }
  UINT32 Count = CountBytes[0] | (CountBytes[1] << 8);
  for (UINT32 Entry = 0; Entry < Count; Entry++) {
    UINT8 Header[EntryHeaderSize] = {};
    if (ReadDefaultImage (&Image, Header, sizeof (Header)) != sizeof (Header)) {
      break;
    }
    UINT16 Offset = (UINT16)(Header[0] | (Header[1] << 8));
    UINT8 Data[255];
    UINT32 Length = ReadDefaultImage (&Image, Data, Header[2]);
    // Each byte is its own write; the offset wraps in 16 bits, as the
    // image reaches only the first 64 KB.
    for (UINT32 Index = 0; Index < Length; Index++) {
      EFI_STATUS Status = Fn2NvramPpi->Fn2NvramWrite (Fn2NvramPpi, (UINT16)(Offset + Index), 1, 1, &Data[Index]);
      ASSERT_EFI_ERROR (Status);
    }
    if (Length != Header[2]) {
      break;
    }
  }
  return TRUE;
}

}  // namespace

VOID ApplyNvramDefaults (IN CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi, IN BOOLEAN UseUserDefaults, IN BOOLEAN DefaultBinaryPresent) {
  if (UseUserDefaults && !DefaultBinaryPresent) {
    if (!ApplyNvramImage (Fn2NvramPpi, &gUserDefaultsArea)) {
      ApplyNvramImage (Fn2NvramPpi, &gBuiltInDefaultsArea);
    }
    return;
  }
  // The default binary's image when it is there, else the built-in one;
  // user-defined defaults, when pending, go over them.
  if (!DefaultBinaryPresent || !ApplyNvramImage (Fn2NvramPpi, &gDefaultBinaryArea)) {
    ApplyNvramImage (Fn2NvramPpi, &gBuiltInDefaultsArea);
  }
  if (UseUserDefaults) {
    ApplyNvramImage (Fn2NvramPpi, &gUserDefaultsArea);
  }
}
