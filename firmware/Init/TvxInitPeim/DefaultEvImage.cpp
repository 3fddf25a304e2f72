// The default EVs: the EV area's place and size, and the EVs of the "$EVS"
// images written into the store with ZtEvWrite (which does not look at the
// busy flag). An image ends where its flash area ends.
#include "Init/TvxInitPeim/NvramCfg.h"

#include <Guid/TvxTokenSpaces.h>
#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/PcdLib.h>
#include <TvxModulePcds.h>
#include <TvxPcdTokens.h>

namespace {

// Writes the location and size of the EV area into two NVRAM fields, then loads default EVs from
// flash images. DefaultConfigEnvVars chooses among the user, default-binary and built-in areas,
// and ApplyEvDefaults parses the chosen image and hands its entries to ZtEvWrite. The
// DEFAULT_IMAGE is the shared cursor: FindDefaultImage sets it just past the signature, and
// ReadDefaultImage moves it forward, so the fields must be read strictly in image order.
VOID WriteUint32 (CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi, UINT32 Offset, UINT32 Value) {
  CONST UINT8 Bytes[4] = {(UINT8)Value, (UINT8)(Value >> 8), (UINT8)(Value >> 16), (UINT8)(Value >> 24)};
  EFI_STATUS Status = Fn2NvramPpi->Fn2NvramWrite (Fn2NvramPpi, Offset, sizeof (Bytes), 1, Bytes);
  ASSERT_EFI_ERROR (Status);
}

// ApplyEvDefaults with the "$EVS" image of Area; EFI_NOT_FOUND when it holds
// none.
EFI_STATUS ApplyEvImageOf (CONST DEFAULT_IMAGE_AREA *Area, CONST EV_ACCESS_PPI *EvAccessPpi) {
  DEFAULT_IMAGE Image;
  if (!FindDefaultImage (Area, DEFAULT_IMAGE_EV_SIGNATURE, &Image)) {
    return EFI_NOT_FOUND;
  }
  return ApplyEvDefaults (&Image, EvAccessPpi);
}

}  // namespace

VOID DefaultConfigEnvVars (IN CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi, IN CONST EV_ACCESS_PPI *EvAccessPpi) {
  DEBUG ((DEBUG_INFO, "%a\n", __func__));
  // CheckSumEnvVars reads the size field back and returns 0xFFFF when it is below 0x10 or above
  // PcdEvNvramSize.
  WriteUint32 (Fn2NvramPpi, NVRAM_EV_AREA_OFFSET_FIELD, PatchPcdGet32 (PcdEvNvramOffset));
  WriteUint32 (Fn2NvramPpi, NVRAM_EV_AREA_SIZE_FIELD, PatchPcdGet32 (PcdEvNvramSize));

  BOOLEAN UseUserDefaults = FALSE;
  UserDefaultsPending (&UseUserDefaults, Fn2NvramPpi);
  BOOLEAN DefaultBinaryPresent = PcdGetExBool (&gTvxPlatformTokenSpaceGuid, PcdDefaultBinaryPresent);

  EFI_STATUS Status = EFI_SUCCESS;
  if (UseUserDefaults) {
    if (DefaultBinaryPresent) {
      // The binary's EVs go in first, so that the user image below is applied after them. When
      // both are found, Status keeps the user image's result.
      Status = ApplyEvImageOf (&gDefaultBinaryArea, EvAccessPpi);
    }
    DEFAULT_IMAGE Image;
    if (FindDefaultImage (&gUserDefaultsArea, DEFAULT_IMAGE_EV_SIGNATURE, &Image)) {
      Status = ApplyEvDefaults (&Image, EvAccessPpi);
    }
  } else {
    DEFAULT_IMAGE Image;
    // Image is filled in only when the search succeeds; the short-circuit keeps the binary's area
    // unread when the binary is absent.
    if (DefaultBinaryPresent && FindDefaultImage (&gDefaultBinaryArea, DEFAULT_IMAGE_EV_SIGNATURE, &Image)) {
      Status = ApplyEvDefaults (&Image, EvAccessPpi);
    } else {
      Status = ApplyEvImageOf (&gBuiltInDefaultsArea, EvAccessPpi);
    }
  }
  ASSERT_EFI_ERROR (Status);
}

// Multi-byte fields are little-endian. After the signature, 01 00 02 41 42 01 00 07 means one
// entry: a 2-byte name "AB", then a 1-byte value 07.
EFI_STATUS ApplyEvDefaults (IN DEFAULT_IMAGE *Image, IN CONST EV_ACCESS_PPI *EvAccessPpi) {
  UINT8 CountBytes[2] = {};
  if (ReadDefaultImage (Image, CountBytes, sizeof (CountBytes)) != sizeof (CountBytes)) {
    return EFI_SUCCESS;
  }
  UINT32 Count = CountBytes[0] | (CountBytes[1] << 8);
  EFI_STATUS Status = EFI_SUCCESS;
  // A short read means the area has ended, whatever Count says. The incomplete entry is dropped,
  // and the entries already written stay.
  for (UINT32 Entry = 0; Entry < Count; Entry++) {
    UINT8 NameLength = 0;
    if (ReadDefaultImage (Image, &NameLength, sizeof (NameLength)) != sizeof (NameLength)) {
      break;
    }
    // A zeroed buffer one byte longer than the name: the name's NUL.
    CHAR8 *Name = (CHAR8 *)AllocateZeroPool ((UINTN)NameLength + 1);
    if (Name == NULL) {
      return EFI_OUT_OF_RESOURCES;
    }
    UINT8 SizeBytes[2] = {};
    if (ReadDefaultImage (Image, Name, NameLength) != NameLength ||
        ReadDefaultImage (Image, SizeBytes, sizeof (SizeBytes)) != sizeof (SizeBytes)) {
      FreePool (Name);
      break;
    }
    UINTN DataSize = SizeBytes[0] | (SizeBytes[1] << 8);
    UINT8 *Data = nullptr;
    if (DataSize != 0) {
      Data = (UINT8 *)AllocateZeroPool (DataSize);
      if (Data == NULL) {
        FreePool (Name);
        return EFI_OUT_OF_RESOURCES;
      }
      if (ReadDefaultImage (Image, Data, (UINT32)DataSize) != DataSize) {
        FreePool (Data);
        FreePool (Name);
        break;
      }
    }
    Status = EvAccessPpi->ZtEvWrite (EvAccessPpi, Name, &DataSize, Data);
    ASSERT_EFI_ERROR (Status);
    if (Data != nullptr) {
      FreePool (Data);
    }
    FreePool (Name);
  }
  return Status;
}
