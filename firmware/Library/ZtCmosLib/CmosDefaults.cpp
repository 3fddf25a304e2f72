// LoadCmosDefaults: the CMOS default image ("$CMS" record) from the system
// flash, chosen by the user-defaults flag and by whether the default binary
// was found, written over the settings area.
#include <Guid/TvxTokenSpaces.h>
#include <Library/DebugLib.h>
#include <Library/IoLib.h>
#include <Library/PcdLib.h>
#include <Library/ZtCmosLib.h>
#include <Library/ZtEvUtilLib.h>
#include <TvxPcdTokens.h>

#include "Library/ZtCmosLib/CmosAccess.h"

namespace {

// A record: the signature, a UINT16 count N, then the defaults of CMOS
// 0x10, 0x11, ... 0x10 + N - 1.
constexpr UINT32 CmosDefaultsSignature = 0x534D4324;  // "$CMS"
constexpr UINTN CmosDefaultsCountOffset = 4;
constexpr UINTN CmosDefaultsDataOffset = 6;
// CMOS 0x10-0x7F: bytes beyond would wrap onto the RTC registers.
constexpr UINTN CmosDefaultsMaxBytes = 0x80 - CMOS_CHECKSUM_FIRST;

typedef struct {
  UINTN Base;
  UINTN Length;
} FLASH_AREA;

constexpr FLASH_AREA DefaultBinaryArea = {0xFFD40000, 0x50000};
constexpr FLASH_AREA UserDefaultsArea = {0xFFDA0000, 0x10000};
constexpr FLASH_AREA FactoryDefaultsArea = {0xFF801000, 0xF000};
// The first byte of the user-defaults area is 1 when user defaults exist.
constexpr UINT8 UserDefaultsPresent = 1;

// CMOS bytes a default load keeps or derives.
constexpr UINT8 CmosFirstCleared = 0x30;
constexpr UINT8 CmosCentury = 0x32;
constexpr UINT8 CmosCopyFirst = 0x17;
constexpr UINT8 CmosCopySecond = 0x18;
constexpr UINT8 CmosCopyFirstTarget = 0x30;
constexpr UINT8 CmosCopySecondTarget = 0x31;
constexpr UINT8 CmosClearedOnLoad[] = {0x0E, 0x0F, 0x33};

// One pass of the load with the record at Record.
VOID ApplyCmosDefaults (IN UINTN Record) {
  UINT8 CountBytes[2];
  MmioReadBuffer8 (Record + CmosDefaultsCountOffset, sizeof (CountBytes), CountBytes);
  UINTN Count = (UINTN)CountBytes[0] | (UINTN)CountBytes[1] << 8;
  if (Count > CmosDefaultsMaxBytes) {
    DEBUG ((DEBUG_ERROR, "%a: the default record holds %d bytes; only %d fit\n", "LoadCmosDefaults", (UINT32)Count,
            (UINT32)CmosDefaultsMaxBytes));
    Count = CmosDefaultsMaxBytes;
  }
  UINT8 Defaults[CmosDefaultsMaxBytes];
  if (Count != 0) {
    MmioReadBuffer8 (Record + CmosDefaultsDataOffset, Count, Defaults);
  }
  for (UINTN Index = 0; Index < Count; Index++) {
    CmosLowerWrite ((UINT8)(CMOS_CHECKSUM_FIRST + Index), Defaults[Index]);
  }

  UINT8 Century = CmosLowerRead (CmosCentury);
  for (UINTN Index = CmosFirstCleared; Index < 0x80; Index++) {
    CmosLowerWrite ((UINT8)Index, 0);
  }
  CmosLowerWrite (CmosCentury, Century);
  CmosLowerWrite (CmosCopyFirstTarget, CmosLowerRead (CmosCopyFirst));
  CmosLowerWrite (CmosCopySecondTarget, CmosLowerRead (CmosCopySecond));
  UpdateCmosChecksum ();

  for (UINTN Index = 0; Index < 0x80; Index++) {
    IoWrite8 (CMOS_UPPER_INDEX_PORT, (UINT8)Index);
    IoWrite8 (CMOS_UPPER_DATA_PORT, 0);
  }
}

}  // namespace

EFI_STATUS EFIAPI LoadCmosDefaults (VOID) {
  DEBUG ((DEBUG_INFO, "%a\n", __func__));
  for (UINTN Index = 0; Index < ARRAY_SIZE (CmosClearedOnLoad); Index++) {
    WriteCmosAndUpdateChecksum (CmosClearedOnLoad[Index], 0);
  }

  // The images to load, in order.
  CONST FLASH_AREA *Images[2];
  UINTN ImageCount = 0;
  BOOLEAN UserDefaults = MmioRead8 (UserDefaultsArea.Base) == UserDefaultsPresent;
  BOOLEAN DefaultBinary = PcdGetExBool (&gTvxPlatformTokenSpaceGuid, PcdDefaultBinaryPresent);
  if (DefaultBinary) {
    Images[ImageCount++] = &DefaultBinaryArea;
  }
  if (UserDefaults) {
    Images[ImageCount++] = &UserDefaultsArea;
  }
  if (ImageCount == 0) {
    Images[ImageCount++] = &FactoryDefaultsArea;
  }

  for (UINTN Index = 0; Index < ImageCount; Index++) {
    // At any byte of the area, as long as the whole signature lies in it.
    UINTN Record;
    if (!FindFlashSignature (Images[Index]->Base, Images[Index]->Length, CmosDefaultsSignature, &Record)) {
      return EFI_NOT_FOUND;
    }
    ApplyCmosDefaults (Record);
  }
  return EFI_SUCCESS;
}
