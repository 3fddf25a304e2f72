// CheckAsrReset: records in NVRAM byte 0x35 whether the reset that led to
// this boot was an ASR timeout. The ASR status word is the former reset
// cause, which IopPostStatus has just copied to register 0x76. The byte's
// ASR bits are cleared on every boot, so the record describes the last
// reset only; a software-requested ASR and a boot with the diagnostics bit
// set are not recorded.
#include "Init/TvxInitPeim/Fn0Register.h"
#include "Init/TvxInitPeim/NvramByte.h"
#include "Init/TvxInitPeim/SequenceSteps.h"

#include <Library/DebugLib.h>
#include <TarvexAsic.h>

namespace {

constexpr UINT32 AsrStatusOffset = 0x35;
constexpr UINT8 AsrTimeoutRecorded = 0x01;
constexpr UINT8 AsrStatusKeep = 0xF2;  // bits 0, 2 and 3 start every boot clear
constexpr UINT8 AsrDiagnostics = 0x10;
constexpr UINTN AsrStatusReads = 3;

VOID WriteAsrRegister (IN CONST TVX_FN0_PPI *Fn0Ppi, IN UINT16 Register, IN UINT8 Value) {
  (VOID) WriteFn0Register (Fn0Ppi, Register, 1, &Value);
}

// The ASR timer's command sequence, run on every boot; the values read
// from its status register are not used.
VOID ServiceAsrTimer (IN CONST TVX_FN0_PPI *Fn0Ppi) {
  WriteAsrRegister (Fn0Ppi, TARVEX_FN0_ASR_COMMAND, 0xE2);
  WriteAsrRegister (Fn0Ppi, TARVEX_FN0_ASR_COMMAND, 0xD2);
  for (UINTN Read = 0; Read < AsrStatusReads; Read++) {
    UINT8 Value = 0;
    (VOID) ReadFn0Register (Fn0Ppi, TARVEX_FN0_ASR_STATUS, 1, &Value);
  }
  WriteAsrRegister (Fn0Ppi, TARVEX_FN0_ASR_COMMAND, 0x38);
  WriteAsrRegister (Fn0Ppi, TARVEX_FN0_ASR_CONTROL, 0x00);
}

}  // namespace

BOOLEAN CheckAsrReset (IN CONST TVX_FN0_PPI *Fn0Ppi, IN CONST TVX_FN0_NVRAM_PPI *Fn0NvramPpi) {
  DEBUG ((DEBUG_INFO, "CheckAsrReset\n"));

  UINT8 AsrStatus = 0;
  // A byte that could not be read is not written back, now or below: its
  // other bits belong to others.
  BOOLEAN AsrStatusRead = (BOOLEAN)!EFI_ERROR (UpdateFn0NvramByte (Fn0NvramPpi, AsrStatusOffset, AsrStatusKeep, 0, &AsrStatus));

  ServiceAsrTimer (Fn0Ppi);

  if ((AsrStatus & AsrDiagnostics) != 0) {
    DEBUG ((DEBUG_INFO, "CheckAsrReset: Diags bit set.  Ignoring ASR status\n"));
    return FALSE;
  }

  UINT16 AsrWord = 0;
  (VOID) ReadFn0Register (Fn0Ppi, TARVEX_FN0_RESET_CAUSE_COPY, 2, &AsrWord);
  if ((AsrWord & TARVEX_ASR_SOFTWARE) != 0) {
    DEBUG ((DEBUG_VERBOSE, "CheckAsrReset: Sofware ASR\n"));
    return FALSE;
  }
  if ((AsrWord & TARVEX_ASR_TIMEOUT) == 0) {
    DEBUG ((DEBUG_VERBOSE, "CheckAsrReset: Not an ASR timeout!\n"));
    return FALSE;
  }

  DEBUG ((DEBUG_ERROR, "CheckAsrReset: ASR timeout has occurred!\n"));
  if (!AsrStatusRead) {
    return FALSE;
  }
  AsrStatus |= AsrTimeoutRecorded;
  EFI_STATUS Status = Fn0NvramPpi->Fn0NvramWrite (Fn0NvramPpi, AsrStatusOffset, 1, &AsrStatus);
  ASSERT_EFI_ERROR (Status);
  return TRUE;
}
