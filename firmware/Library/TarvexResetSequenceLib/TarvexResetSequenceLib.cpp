// FirstTimePei: the ASIC counts its reset sequence in the low nibble of its
// reset-sequence register; 0 means no PEI pass has run since it began. The
// module only reads the register; what advances it lies outside the module.
#include <Guid/TvxTokenSpaces.h>
#include <Library/DebugLib.h>
#include <Library/IoLib.h>
#include <Library/PcdLib.h>
#include <Library/TarvexResetSequenceLib.h>
#include <Library/TvxPeiLib.h>
#include <TarvexAsic.h>
#include <TvxPcdTokens.h>

BOOLEAN EFIAPI FirstTimePei (VOID) {
  ASSERT (TarvexDecoding());
  UINT16 IoBase = PcdGetEx16 (&gTvxAsicTokenSpaceGuid, PcdTarvexFn0IoBase);
  BOOLEAN FirstPass = (BOOLEAN)((IoRead8 (IoBase + TARVEX_IO_RESET_SEQUENCE) & 0x0F) == 0);
  DEBUG ((DEBUG_INFO, "%a = %a\n", __func__, FirstPass ? "TRUE" : "FALSE"));
  return FirstPass;
}
