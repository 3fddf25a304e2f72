// DefaultConfigSystem and the steps around the images: the Timezone/DST
// value kept, the user-defined-defaults erase request, the erase of what the
// default configuration does not keep, the NVRAM signature cleared first and
// set again last.
#include "Init/TvxInitPeim/NvramCfg.h"

#include <Guid/TvxTokenSpaces.h>
#include <Library/DebugLib.h>
#include <Library/IoLib.h>
#include <Library/PcdLib.h>
#include <Library/TvxPeiLib.h>
#include <Library/ZtCmosLib.h>
#include <TvxModulePcds.h>
#include <TvxPcdTokens.h>

namespace {

// The two 1s belong to different bytes: this one is compared with the mark in NVRAM, the next with
// the first byte of the user defaults area.
constexpr UINT8 UserDefaultsMarkedErased = 1;
constexpr UINT8 UserDefaultsPresent = 1;
constexpr UINT8 XjtudfEraseUserDefaults = BIT1;
constexpr UINT32 BuildSetting1 = 0x50000;
constexpr UINT32 BuildSetting2 = 0x10000;

// Stores Value low byte first whatever the host order: 0x50000 goes out as 00 00 05 00.
VOID WriteUint32 (CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi, UINT32 Offset, UINT32 Value) {
  CONST UINT8 Bytes[4] = {(UINT8)Value, (UINT8)(Value >> 8), (UINT8)(Value >> 16), (UINT8)(Value >> 24)};
  EFI_STATUS Status = Fn2NvramPpi->Fn2NvramWrite (Fn2NvramPpi, Offset, sizeof (Bytes), 1, Bytes);
  ASSERT_EFI_ERROR (Status);
}

// Zeroes [From, To) of the NVRAM in one write.
VOID ZeroRange (CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi, UINT32 From, UINT32 To) {
  // The length is passed as the repeat count of a one-byte pattern. To must not be below From,
  // because the unsigned difference would wrap to a huge count.
  CONST UINT8 Zero = 0;
  EFI_STATUS Status = Fn2NvramPpi->Fn2NvramWrite (Fn2NvramPpi, From, 1, To - From, &Zero);
  ASSERT_EFI_ERROR (Status);
}

}  // namespace

// The order of steps matters: what must survive is read before the erase, and defaults are written
// after it, since the erase would zero them.
VOID DefaultConfigSystem (IN CONST EV_ACCESS_PPI *EvAccessPpi, IN CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi,
                          IN BOOLEAN KeepVariableStore) {
  DEBUG ((DEBUG_INFO, "%a\n", __func__));
  if (FixedPcdGetBool (PcdNvSecEnable)) {
    ASSERT (IsHiddenRegionLockedNvSec ());
    ASSERT (IsReadOnlyRegionLockedNvSec ());
  }
  ASSERT (!IsVariableStoreRegionLockedNvSec ());

  // The read status is kept until the restore below, so that a failed read does not put these
  // initial zeros over the stored value.
  UINT8 Timezone[4] = {};
  EFI_STATUS TimezoneRead = Fn2NvramPpi->Fn2NvramRead (Fn2NvramPpi, NVRAM_TIMEZONE_OFFSET, sizeof (Timezone), Timezone);
  if (EFI_ERROR (TimezoneRead)) {
    DEBUG ((DEBUG_ERROR, "%a: cannot read Timezone/DST\n", __func__));
  }

  // Must run before UserDefaultsPending, which reads the mark that this call may set; otherwise
  // defaults the user asked to erase could still be applied.
  EraseUDDCheck (Fn2NvramPpi, EvAccessPpi);
  EraseNonPreservedNvram (Fn2NvramPpi);

  BOOLEAN UseUserDefaults = FALSE;
  UserDefaultsPending (&UseUserDefaults, Fn2NvramPpi);
  BOOLEAN DefaultBinaryPresent = PcdGetExBool (&gTvxPlatformTokenSpaceGuid, PcdDefaultBinaryPresent);
  ApplyNvramDefaults (Fn2NvramPpi, UseUserDefaults, DefaultBinaryPresent);

  WriteUint32 (Fn2NvramPpi, NVRAM_BUILD_SETTING_1, BuildSetting1);
  WriteUint32 (Fn2NvramPpi, NVRAM_BUILD_SETTING_2, BuildSetting2);
  LoadCmosDefaults ();
  DefaultConfigEnvVars (Fn2NvramPpi, EvAccessPpi);
  if (!KeepVariableStore) {
    ResetVariableStore (Fn2NvramPpi);
  }
  SetNvramSignature (Fn2NvramPpi);

  if (!EFI_ERROR (TimezoneRead)) {
    EFI_STATUS Status = Fn2NvramPpi->Fn2NvramWrite (Fn2NvramPpi, NVRAM_TIMEZONE_OFFSET, sizeof (Timezone), 1, Timezone);
    if (EFI_ERROR (Status)) {
      DEBUG ((DEBUG_ERROR, "%a: cannot restore Timezone/DST\n", __func__));
      ASSERT (FALSE);
    }
  }

  CONST UINT8 Request = NVRAM_REQUEST_DEFAULTS_DONE;
  EFI_STATUS Status = Fn2NvramPpi->Fn2NvramWrite (Fn2NvramPpi, NVRAM_REQUEST_OFFSET, 1, 1, &Request);
  ASSERT_EFI_ERROR (Status);

  // Takes the choice made before the defaults were applied, not a fresh evaluation.
  HandleAssetTagDeleting (EvAccessPpi, Fn2NvramPpi, UseUserDefaults);
}

// Only sets the erased mark in NVRAM; the user defaults image itself is not touched here. A Value
// of 0x02 or 0x03 sets the mark, 0x01 does not, and an unreadable variable leaves the mark as it
// was.
VOID EraseUDDCheck (IN CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi, IN CONST EV_ACCESS_PPI *EvAccessPpi) {
  CHAR8 Name[] = "XJTUDF";
  UINTN Size = 1;
  UINT8 Value = 0;
  EFI_STATUS Status = EvAccessPpi->EvGet (EvAccessPpi, Name, &Size, &Value);
  if (EFI_ERROR (Status)) {
    DEBUG ((DEBUG_ERROR, "%a: cannot read XJTUDF\n", __func__));
    return;
  }
  if ((Value & XjtudfEraseUserDefaults) != 0) {
    CONST UINT8 Erased = UserDefaultsMarkedErased;
    Status = Fn2NvramPpi->Fn2NvramWrite (Fn2NvramPpi, NVRAM_UDD_ERASED_OFFSET, 1, 1, &Erased);
    ASSERT_EFI_ERROR (Status);
  }
}

VOID EraseNonPreservedNvram (IN CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi) {
  // First: a default configuration cut short must leave an NVRAM that the
  // next first pass does not trust.
  InvalidateNvramSignature (Fn2NvramPpi);

  CONST UINT32 VariableStore = FixedPcdGet32 (PcdNvramVariableStoreRegionOffset);
  if (FixedPcdGetBool (PcdNvSecEnable)) {
    ASSERT (IsHiddenRegionLockedNvSec ());
    ASSERT (IsReadOnlyRegionLockedNvSec ());
    // The hidden and read-only regions inside are left to the protection.
    ZeroRange (Fn2NvramPpi, NVRAM_PRESERVED_END, VariableStore);
  } else {
    // ZeroRange depends on this order: a region offset out of place could make an end lie below
    // its start.
    ASSERT (_gPcd_BinaryPatch_PcdHiddenNvramOffset < _gPcd_BinaryPatch_PcdReadOnlyNvramOffset);
    ASSERT (_gPcd_BinaryPatch_PcdReadOnlyNvramOffset < _gPcd_FixedAtBuild_PcdNvramVariableStoreRegionOffset);
    // With the default PCDs the first write stops at 0x10000 and the second starts at 0x14000 +
    // 0x4000 = 0x18000, so both protected regions keep their contents.
    ZeroRange (Fn2NvramPpi, NVRAM_PRESERVED_END, PatchPcdGet32 (PcdHiddenNvramOffset));
    ZeroRange (Fn2NvramPpi, PatchPcdGet32 (PcdReadOnlyNvramOffset) + PatchPcdGet32 (PcdReadOnlyNvramSize), VariableStore);
  }

  // With the default sizes End is 0x60000 + 0x2C000 + 0x4000 + 0x30000 = 0xC0000, equal to the
  // region size, so nothing is left to zero. The tail is erased only when the PCDs are patched to
  // leave one.
  CONST UINT32 End = VariableStore + PatchPcdGet32 (PcdNvramVariableStoreSize) +
                     PatchPcdGet32 (PcdNvramVariableStoreFtwQueueSize) + PatchPcdGet32 (PcdNvramVariableStoreFtwSpareSize);
  CONST UINT32 RegionSize = PatchPcdGet32 (PcdBiosNvramRegionSize);
  if (RegionSize > End) {
    ZeroRange (Fn2NvramPpi, End, RegionSize);
  }
}

VOID UserDefaultsPending (OUT BOOLEAN *Result, IN CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi) {
  *Result = FALSE;
  // Starting from 0 means that a read which fails without filling the byte counts as not erased.
  UINT8 Erased = 0;
  (VOID) Fn2NvramPpi->Fn2NvramRead (Fn2NvramPpi, NVRAM_UDD_ERASED_OFFSET, sizeof (Erased), &Erased);
  // The user defaults count only when both tests agree; once the mark is set, the area is not even
  // read.
  if (Erased != UserDefaultsMarkedErased && MmioRead8 (gUserDefaultsArea.Base) == UserDefaultsPresent) {
    *Result = TRUE;
  }
}
