// Is an NVRAM region protected? One descriptor read per question.
#include "Library/TvxPeiLib/NvSecRegion.h"

#include <Guid/TvxTokenSpaces.h>
#include <Library/DebugLib.h>
#include <Library/IoLib.h>
#include <Library/PcdLib.h>
#include <Library/TvxPeiLib.h>
#include <TarvexAsic.h>
#include <TvxPcdTokens.h>

BOOLEAN IsRegionProtectedNvSec (IN UINT8 Index, IN UINT8 Granularity) {
  UINT16 IoBase = PcdGetEx16 (&gTvxAsicTokenSpaceGuid, PcdTarvexFn0IoBase);
  ASSERT (TarvexDecoding());
  IoWrite8 (IoBase + TARVEX_IO_NVSEC_SELECT, (UINT8)((Granularity << 5) | Index));
  return (BOOLEAN)((IoRead32 (IoBase + TARVEX_IO_NVSEC_DESCRIPTOR) & NVSEC_PROTECT_MASK) != 0);
}

// The questions are asked whatever the feature switch says: the ASIC may
// hold protections set by someone else.
BOOLEAN EFIAPI IsHiddenRegionLockedNvSec (VOID) {
  return IsRegionProtectedNvSec (NVSEC_REGION_HIDDEN, NvSecGranularity ());
}

BOOLEAN EFIAPI IsReadOnlyRegionLockedNvSec (VOID) {
  return IsRegionProtectedNvSec (NVSEC_REGION_READ_ONLY, NvSecGranularity ());
}

BOOLEAN EFIAPI IsVariableStoreRegionLockedNvSec (VOID) {
  return IsRegionProtectedNvSec (NVSEC_REGION_VARIABLE_STORE, NvSecGranularity ());
}
