// The platform feature controls: the general-purpose inputs' set-up, the
// erase-defaults request, the UHCI controller and the SNA function. The
// last two clear enable bits that TvxAsicEarlySetup sets on every boot, on
// the boots whose settings ask for it; the settings themselves stay.
#include "Init/TvxInitPeim/Fn0Register.h"
#include "Init/TvxInitPeim/SequenceSteps.h"

#include <Library/DebugLib.h>
#include <Library/ZtEvUtilLib.h>
#include <TarvexAsic.h>

namespace {

// Byte 6 of the paged store: 1 while an erase-defaults request is pending.
constexpr UINT32 EraseDefaultsRequestOffset = 6;
constexpr UINT8 EraseDefaultsRequested = 1;
// EV "XJTUDF": bit 1 asks later modules to erase the defaults.
constexpr UINT8 EraseDefaultsFlag = 0x02;

// Linear-window byte 0x334: bit 5 switches the UHCI controller off.
constexpr UINT32 UhciSettingOffset = 0x334;
constexpr UINT8 UhciDisabled = 0x20;

// EV "XJHATA": bit 0 of byte 3 keeps the SNA function on.
constexpr UINTN SnaSettingSize = 6;
constexpr UINTN SnaSettingByte = 3;
constexpr UINT8 SnaEnabled = 0x01;

VOID WriteGpiRegister (IN CONST TVX_FN0_PPI *Fn0Ppi, IN UINT16 Register, IN UINT32 Value) {
  (VOID) WriteFn0Register (Fn0Ppi, Register, 4, &Value);
}

}  // namespace

VOID TarvexGpiInit (IN CONST TVX_FN0_PPI *Fn0Ppi) {
  DEBUG ((DEBUG_INFO, "%a\n", __func__));
  WriteGpiRegister (Fn0Ppi, TARVEX_FN0_GPI_ENABLE_LOW, 0x00000000);
  WriteGpiRegister (Fn0Ppi, TARVEX_FN0_GPI_ENABLE_HIGH, 0x00000000);
  WriteGpiRegister (Fn0Ppi, TARVEX_FN0_GPI_SETUP_LOW, 0xFFFFFFFF);
  WriteGpiRegister (Fn0Ppi, TARVEX_FN0_GPI_SETUP_HIGH, 0xFFFFFFFF);
}

VOID HandleEraseDefaultsRequest (IN CONST TVX_FN0_NVRAM_PPI *Fn0NvramPpi) {
  UINT8 Request = 0;
  if (EFI_ERROR (Fn0NvramPpi->Fn0NvramRead (Fn0NvramPpi, EraseDefaultsRequestOffset, 1, &Request))) {
    DEBUG ((DEBUG_ERROR, "%a: cannot read default config byte!\n", __func__));
    return;
  }
  if (Request != EraseDefaultsRequested) {
    return;
  }
  DEBUG ((DEBUG_INFO, "%a: Default erase request found!\n", __func__));

  // The flag replaces whatever "XJTUDF" held. The request is consumed only
  // once the flag is stored: one the EV store refused (busy, say) stays
  // pending for the next boot instead of being lost. ZtSetEvByName reports
  // its own failure.
  CHAR8 Name[] = "XJTUDF";
  UINT8 Flag = EraseDefaultsFlag;
  if (EFI_ERROR (ZtSetEvByName (Name, &Flag, sizeof (Flag)))) {
    return;
  }
  Request = 0;
  (VOID) Fn0NvramPpi->Fn0NvramWrite (Fn0NvramPpi, EraseDefaultsRequestOffset, 1, &Request);
}

VOID TarvexUHCIControl (IN CONST TVX_FN0_PPI *Fn0Ppi, IN CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi) {
  DEBUG ((DEBUG_INFO, "%a:Enabling UHCIControl Debug options menu\n", __func__));
  UINT8 Setting = 0;
  EFI_STATUS Status = Fn2NvramPpi->Fn2NvramRead (Fn2NvramPpi, UhciSettingOffset, 1, &Setting);
  if (EFI_ERROR (Status)) {
    DEBUG ((DEBUG_ERROR, "%a: Get Nvram error:%r\n", __func__, Status));
    Setting = 0;
  }
  if ((Setting & UhciDisabled) == 0) {
    DEBUG ((DEBUG_INFO, "%a: UHCI Controller is Enabled\n", __func__));
    return;
  }
  DEBUG ((DEBUG_INFO, "%a: UHCI Controller is Disabled\n", __func__));
  UpdateFn0Register8 (Fn0Ppi, TARVEX_FN0_FEATURE_ENABLES_1, TARVEX_UHCI_ENABLE, 0);
}

VOID DisableTarvexSNAFunction (IN CONST TVX_FN0_PPI *Fn0Ppi, IN CONST EV_ACCESS_PPI *EvAccessPpi) {
  DEBUG ((DEBUG_INFO, "%a\n", __func__));
  CHAR8 Name[] = "XJHATA";
  UINT8 Setting[8] = {};
  UINTN Size = SnaSettingSize;
  EFI_STATUS Status = EvAccessPpi->EvGet (EvAccessPpi, Name, &Size, Setting);
  if (EFI_ERROR (Status)) {
    DEBUG ((DEBUG_ERROR, "%aPPIEvAccessPpi failed for XJHATA, Status = %r\n", __func__, Status));
    ASSERT_EFI_ERROR (Status);
    return;
  }
  // A value too short to hold the setting's byte says nothing about the
  // function, which then stays on as with an unreadable one.
  if (Size <= SnaSettingByte || (Setting[SnaSettingByte] & SnaEnabled) != 0) {
    return;
  }
  UpdateFn0Register8 (Fn0Ppi, TARVEX_FN0_FEATURE_ENABLES_0, TARVEX_SNA_FUNCTION_ENABLE, 0);
}
