// Locking and unlocking the hidden and read-only NVRAM regions through
// their descriptors. The routines never read a descriptor back: the
// protection is the ASIC's from the write on.
#include "Library/TvxPeiLib/NvSecRegion.h"

#include <Guid/TvxTokenSpaces.h>
#include <Library/DebugLib.h>
#include <Library/IoLib.h>
#include <Library/PcdLib.h>
#include <Library/TvxPeiLib.h>
#include <TarvexAsic.h>
#include <TvxModulePcds.h>
#include <TvxPcdTokens.h>

namespace {

NVSEC_REGION HiddenRegion (VOID) {
  return {NVSEC_REGION_HIDDEN, PatchPcdGet32 (PcdHiddenNvramOffset), PatchPcdGet32 (PcdHiddenNvramSize),
          "(_gPcd_BinaryPatch_PcdHiddenNvramSize / ConvertNvSecGranularityToSize(NvSecGranularity())) <= 0x3F"};
}

NVSEC_REGION ReadOnlyRegion (VOID) {
  return {NVSEC_REGION_READ_ONLY, PatchPcdGet32 (PcdReadOnlyNvramOffset), PatchPcdGet32 (PcdReadOnlyNvramSize),
          "(_gPcd_BinaryPatch_PcdReadOnlyNvramSize / ConvertNvSecGranularityToSize(NvSecGranularity())) <= 0x3F"};
}

}  // namespace

VOID ProgramRegionNvSec (IN CONST CHAR8 *Caller, IN CONST NVSEC_REGION *Region, IN UINT32 Protection, IN BOOLEAN Enabled) {
  DEBUG ((DEBUG_INFO, "%a\n", Caller));
  UINT16 IoBase = PcdGetEx16 (&gTvxAsicTokenSpaceGuid, PcdTarvexFn0IoBase);
  if (!Enabled) {
    return;
  }

  UINT8 Granularity = NvSecGranularity ();
  UINT32 GranuleSize = ConvertNvSecGranularityToSize (Granularity);
  UINT32 Granules = GranuleSize != 0 ? Region->Size / GranuleSize : MAX_UINT32;
  ASSERT (TarvexDecoding());
  ASSERT (PatchPcdGet32 (PcdBiosNvramRegionSize) > 0x10000);
  ASSERT (!NvSecLocked());
  NVSEC_ASSERT (Granules <= NVSEC_MAX_GRANULES, Region->SizeCheck);
  if (Granules > NVSEC_MAX_GRANULES) {
    // Written anyway, the size would spill into the protection and index
    // bits and protect something else.
    DEBUG ((DEBUG_ERROR, "%a: region of 0x%x granules does not fit a descriptor\n", Caller, Granules));
    return;
  }

  IoWrite32 (IoBase + TARVEX_IO_NVSEC_DESCRIPTOR, ((UINT32)Granularity << 29) | ((UINT32)Region->Index << 24) | Protection |
                                                      (Granules << 16) | ((Region->Offset >> 8) & 0xFFFF));
}

VOID EFIAPI LockHiddenRegionNvSec (VOID) {
  NVSEC_REGION Region = HiddenRegion ();
  ProgramRegionNvSec (__func__, &Region, NVSEC_PROTECT_HIDDEN, FixedPcdGetBool (PcdNvSecEnable));
}

VOID EFIAPI LockReadOnlyRegionNvSec (VOID) {
  NVSEC_REGION Region = ReadOnlyRegion ();
  ProgramRegionNvSec (__func__, &Region, NVSEC_PROTECT_READ_ONLY, FixedPcdGetBool (PcdNvSecEnable));
}

// The descriptor keeps the region's place and size and drops its protection.
VOID EFIAPI UnlockReadOnlyRegionNvSec (VOID) {
  NVSEC_REGION Region = ReadOnlyRegion ();
  ProgramRegionNvSec (__func__, &Region, 0, FixedPcdGetBool (PcdNvSecEnable));
}
