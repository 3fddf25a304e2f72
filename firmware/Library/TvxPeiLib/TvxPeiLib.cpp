// TarvexDecoding: do functions 0 and 2 answer at the I/O bases the
// enumeration published?
#include <Guid/TvxTokenSpaces.h>
#include <Library/DebugLib.h>
#include <Library/IoLib.h>
#include <Library/PcdLib.h>
#include <Library/TvxPeiLib.h>
#include <TarvexAsic.h>
#include <TvxPcdTokens.h>

BOOLEAN EFIAPI TarvexDecoding (VOID) {
  // Each function's I/O block mirrors its identifier at offset 0.
  if (IoRead32 (PcdGetEx16 (&gTvxAsicTokenSpaceGuid, PcdTarvexFn0IoBase)) != TARVEX_FN0_IDENTIFIER) {
    DEBUG ((DEBUG_ERROR, "%a: Tarvex FN0 is not decoding!\n", __func__));
    return FALSE;
  }
  if (IoRead32 (PcdGetEx16 (&gTvxAsicTokenSpaceGuid, PcdTarvexFn2IoBase)) != TARVEX_FN2_IDENTIFIER) {
    DEBUG ((DEBUG_ERROR, "%a: Tarvex FN2 is not decoding!\n", __func__));
    return FALSE;
  }
  return TRUE;
}
