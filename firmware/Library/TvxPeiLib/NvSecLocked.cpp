// NvSecLocked: has the NVRAM protection set-up been frozen?
#include <Guid/TvxTokenSpaces.h>
#include <Library/DebugLib.h>
#include <Library/IoLib.h>
#include <Library/PcdLib.h>
#include <Library/TvxPeiLib.h>
#include <TarvexAsic.h>
#include <TvxPcdTokens.h>

// Reads bit 0 of the freeze register anew on each call; ProgramRegionNvSec asserts that it is
// clear before writing a region descriptor.
BOOLEAN EFIAPI NvSecLocked (VOID) {
  ASSERT (TarvexDecoding());
  UINT16 IoBase = PcdGetEx16 (&gTvxAsicTokenSpaceGuid, PcdTarvexFn0IoBase);
  return (BOOLEAN)((IoRead8 (IoBase + TARVEX_IO_NVSEC_FREEZE) & BIT0) != 0);
}
