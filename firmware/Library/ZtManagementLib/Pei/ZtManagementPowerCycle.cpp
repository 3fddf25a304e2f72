// The power-cycle request: the BIOS marks it in NVRAM, knocks on the
// management processor's mailbox and waits to be power-cycled.
#include <Guid/TvxTokenSpaces.h>
#include <Library/BaseLib.h>
#include <Library/DebugLib.h>
#include <Library/IoLib.h>
#include <Library/PcdLib.h>
#include <Library/TvxPeiLib.h>
#include <Library/ZtManagementLib.h>
#include <TarvexAsic.h>
#include <TvxPcdTokens.h>

namespace {

constexpr UINT32 PowerCycleRequestOffset = 3;
constexpr UINT8 PowerCycleRequest = BIT2;

}  // namespace

VOID EFIAPI ZtManagementPowerCycle (VOID) {
  ASSERT (TarvexDecoding());
  UINT8 Request = 0;
  (VOID) ZtReadNvram (PowerCycleRequestOffset, sizeof (Request), &Request);
  Request |= PowerCycleRequest;
  (VOID) ZtWriteNvram (PowerCycleRequestOffset, sizeof (Request), &Request);
  IoWrite8 ((UINTN)PcdGetEx16 (&gTvxAsicTokenSpaceGuid, PcdTarvexFn0IoBase) + TARVEX_IO_MAILBOX, TARVEX_MAILBOX_POWER_CYCLE);
  // The management processor takes the server down from here.
  ASSERT (FALSE);
  CpuDeadLoop ();
}
