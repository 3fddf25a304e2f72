// The handshake with the management processor around every access to the
// EV store: the BIOS raises the request flag in NVRAM and waits until the
// processor's busy register reads 0; afterwards it clears both.
#include "Init/TvxInitPeim/EvStore.h"

#include <Guid/TvxTokenSpaces.h>
#include <Library/DebugLib.h>
#include <Library/IoLib.h>
#include <Library/PcdLib.h>
#include <Library/TimerLib.h>
#include <Library/TvxNvMmioLib.h>
#include <Library/TvxPeiLib.h>
#include <TarvexAsic.h>
#include <TvxModulePcds.h>
#include <TvxPcdTokens.h>

namespace {

constexpr UINTN PollIntervalMicroseconds = 1000;

UINTN BusyRegister (VOID) {
  return (UINTN)PcdGetEx16 (&gTvxAsicTokenSpaceGuid, PcdTarvexFn0IoBase) + TARVEX_IO_EV_STORE_BUSY;
}

}  // namespace

BOOLEAN EvStoreClaim (VOID) {
  ASSERT (TarvexDecoding());
  // Always through the port: the flag must reach the NVRAM even when the
  // linear window is not decoding.
  TvxNvPortWrite8 (EV_REQUEST_FLAG_OFFSET, 1);
  UINTN Busy = BusyRegister ();
  for (UINT16 Poll = 0; Poll < FixedPcdGet16 (PcdEvLockRetryCount); Poll++) {
    if (IoRead8 (Busy) == 0) {
      return TRUE;
    }
    MicroSecondDelay (PollIntervalMicroseconds);
  }
  TvxNvPortWrite8 (EV_REQUEST_FLAG_OFFSET, 0);
  ASSERT (FALSE);
  return FALSE;
}

VOID EvStoreRelease (VOID) {
  ASSERT (TarvexDecoding());
  IoWrite8 (BusyRegister (), 0);
  TvxNvPortWrite8 (EV_REQUEST_FLAG_OFFSET, 0);
}
