// The two steps of the console's bring-up that belong to the module: the
// wait for the video function's cold-reset mask on the first pass, and the
// rewrite of the text page on later passes.
#include <Library/BaseLib.h>
#include <Library/DebugLib.h>
#include <Library/EarlyVideoLib.h>
#include <Library/IoLib.h>
#include <Library/PcdLib.h>
#include <Library/PciLib.h>
#include <Library/PrintLib.h>
#include <Library/SerialPortLib.h>
#include <Library/TimerLib.h>
#include <TarvexVideo.h>
#include <TvxModulePcds.h>

namespace {

// Ten attempts a tenth of a second apart: one second in all.
constexpr UINTN AuxVideoAttempts = 10;
constexpr UINTN AuxVideoAttemptMicroseconds = 100000;

UINTN VideoControlRegister (VOID) {
  return PCI_LIB_ADDRESS (FixedPcdGet8 (PcdPciExpressTarvexBus), 0, TVX_VIDEO_FUNCTION, TVX_VIDEO_CONTROL);
}

}  // namespace

VOID EFIAPI AuxVideoCheck (VOID) {
  DEBUG ((DEBUG_INFO, "%a: Entry\n", __func__));
  for (UINTN Attempt = 0; Attempt < AuxVideoAttempts; Attempt++) {
    if ((PciRead32 (VideoControlRegister ()) & TVX_VIDEO_COLD_RESET_MASK) == 0) {
      DEBUG ((DEBUG_INFO, "%a: Cold reset mask is 0, continuing boot\n", __func__));
      return;
    }
    // The carriage return lets each attempt overwrite the previous line.
    CHAR8 Line[256];
    AsciiSPrint (Line, sizeof (Line), "Delaying %d seconds for AUX Video\r", (INT32)((AuxVideoAttempts - Attempt) / 10));
    SerialPortWrite ((UINT8 *)Line, AsciiStrLen (Line));
    MicroSecondDelay (AuxVideoAttemptMicroseconds);
  }
  DEBUG ((DEBUG_INFO, "\n"));
  DEBUG ((DEBUG_INFO, "%a: Waited %d seconds, forcing cold reset mask bit to 0\n", __func__, 1));
  PciWrite32 (VideoControlRegister (), PciRead32 (VideoControlRegister ()) & ~(UINT32)TVX_VIDEO_COLD_RESET_MASK);
}

// Kept out of line: its page buffer would otherwise sit in the frame of the
// entry, which lives for the whole boot on the small temporary-RAM stack.
__attribute__ ((noinline)) VOID EFIAPI IrcCrcTableRefresh (VOID) {
  DEBUG ((DEBUG_INFO, "%a\n", __func__));
  UINT8 Page[EVIDEO_PAGE_BYTES];
  MmioReadBuffer8 (EVIDEO_TEXT_PAGE, sizeof (Page), Page);
  MmioWriteBuffer8 (EVIDEO_TEXT_PAGE, sizeof (Page), Page);
}
