// CheckMaintJumper: maintenance switch 6 set means the operator wants the
// default configuration; the system loads it, sets its UART up again from
// it, asks for the switch to be turned back and waits to be powered off.
#include "Init/TvxInitPeim/NvramCfg.h"
#include "Init/TvxInitPeim/OperatorMessages.h"
#include "Init/TvxInitPeim/SequenceSteps.h"

#include <Library/BaseLib.h>
#include <Library/DebugLib.h>
#include <Library/ScanChainLib.h>
#include <Library/SerialPortLib.h>

namespace {

constexpr UINT8 Switch6FoundSet = 0x80;
constexpr UINT8 Switch6FoundClear = 0x00;

VOID RecordSwitch6 (CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi, UINT8 State) {
  EFI_STATUS Status = Fn2NvramPpi->Fn2NvramWrite (Fn2NvramPpi, NVRAM_SWITCH6_STATE_OFFSET, 1, 1, &State);
  ASSERT_EFI_ERROR (Status);
}

}  // namespace

VOID CheckMaintJumper (IN CONST TVX_FN0_PPI *Fn0Ppi, IN CONST DEVICE_CONFIG_PPI *DeviceConfigPpi,
                       IN CONST EV_ACCESS_PPI *EvAccessPpi, IN CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi) {
  BOOLEAN Switch6 = FALSE;
  EFI_STATUS Status = ReadMaintenanceSwitch6 (&Switch6);
  ASSERT_EFI_ERROR (Status);
  if (!Switch6) {
    DEBUG ((DEBUG_INFO, "%a: Switch6 not set\n", __func__));
    RecordSwitch6 (Fn2NvramPpi, Switch6FoundClear);
    return;
  }

  DEBUG ((DEBUG_INFO, "%a: Switch6 set! Default configuration required.\n", __func__));
  SetEarlyPostErrors (Fn2NvramPpi, 0, 0x20);
  ShowMaintenanceSwitchOnMessage ();
  ShowDefaultConfigMessage (FALSE);
  DefaultConfigSystem (EvAccessPpi, Fn2NvramPpi, FALSE);
  RecordSwitch6 (Fn2NvramPpi, Switch6FoundSet);

  // The defaults may choose another UART or speed.
  ConfigureUarts (Fn0Ppi, EvAccessPpi, DeviceConfigPpi);
  Status = SerialPortInitialize ();
  ASSERT_EFI_ERROR (Status);

  ShowMaintenanceSwitchOffRequest ();
  CpuDeadLoop ();
}
