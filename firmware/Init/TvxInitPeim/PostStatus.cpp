// IopPostStatus: the reset-cause report. The ASIC's reset-cause word says
// whether the management processor (Qel) reset the server and whether
// warm; without it the south bridge did, and register 0x73 says whether
// warm. The word is copied to 0x76, where the ASR check reads it, and
// cleared, so the next reset's cause starts clean. NVRAM byte 0x49
// records a warm reset for later stages.
#include "Init/TvxInitPeim/Fn0Register.h"
#include "Init/TvxInitPeim/NvramByte.h"
#include "Init/TvxInitPeim/SequenceSteps.h"

#include <Library/DebugLib.h>
#include <TarvexAsic.h>

namespace {

constexpr UINT32 ResetRecordOffset = 0x49;
constexpr UINT8 ResetRecordWarm = 0x04;

VOID RecordWarmReset (IN CONST TVX_FN0_NVRAM_PPI *Fn0NvramPpi) {
  UINT8 Record = 0;
  (VOID) UpdateFn0NvramByte (Fn0NvramPpi, ResetRecordOffset, 0xFF, ResetRecordWarm, &Record);
}

VOID RecordColdReset (IN CONST TVX_FN0_NVRAM_PPI *Fn0NvramPpi) {
  UINT8 Record = 0;
  EFI_STATUS Status = Fn0NvramPpi->Fn0NvramWrite (Fn0NvramPpi, ResetRecordOffset, 1, &Record);
  ASSERT_EFI_ERROR (Status);
}

}  // namespace

UINT16 IopPostStatus (IN CONST TVX_FN0_PPI *Fn0Ppi, IN CONST TVX_FN0_NVRAM_PPI *Fn0NvramPpi) {
  DEBUG ((DEBUG_INFO, "%a\n", __func__));

  UINT16 ResetCause = 0;
  (VOID) ReadFn0Register (Fn0Ppi, TARVEX_FN0_RESET_CAUSE, 2, &ResetCause);
  (VOID) WriteFn0Register (Fn0Ppi, TARVEX_FN0_RESET_CAUSE_COPY, 2, &ResetCause);
  UINT16 Cleared = 0;
  (VOID) WriteFn0Register (Fn0Ppi, TARVEX_FN0_RESET_CAUSE, 2, &Cleared);

  if (ResetCause == 0) {
    UINT8 SouthBridge = 0;
    (VOID) ReadFn0Register (Fn0Ppi, TARVEX_FN0_SOUTHBRIDGE_RESET, 1, &SouthBridge);
    if ((SouthBridge & TARVEX_SOUTHBRIDGE_WARM) != 0) {
      DEBUG ((DEBUG_INFO, "%a: SouthBridge initiated warm reset has occurred\n", __func__));
      RecordWarmReset (Fn0NvramPpi);
    } else {
      DEBUG ((DEBUG_INFO, "%a: SouthBridge initiated cold reset has occurred\n", __func__));
      RecordColdReset (Fn0NvramPpi);
    }
  } else if ((ResetCause & TARVEX_RESET_CAUSE_WARM) != 0) {
    DEBUG ((DEBUG_INFO, "%a: Qel initiated warm reset has occurred\n", __func__));
    RecordWarmReset (Fn0NvramPpi);
  } else {
    DEBUG ((DEBUG_INFO, "%a: Qel initiated cold reset has occurred\n", __func__));
    RecordColdReset (Fn0NvramPpi);
  }

  (VOID) CheckAsrReset (Fn0Ppi, Fn0NvramPpi);
  return ResetCause;
}
