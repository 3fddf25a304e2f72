// SaveCommonSettingsToPcd: the splash-screen wish, the maintenance switches
// and NVRAM byte 0x333, published as boolean PCDs for later modules.
// Switches 1 and 3 are only reported; switch 6 belongs to the maintenance
// jumper check of the configuration flow.
#include "Init/TvxInitPeim/SequenceSteps.h"
#include "Init/TvxInitPeim/Splash.h"

#include <Guid/TvxTokenSpaces.h>
#include <Library/DebugLib.h>
#include <Library/PcdLib.h>
#include <Library/ScanChainLib.h>
#include <TvxPcdTokens.h>

namespace {

constexpr UINT32 Setting333Offset = 0x333;

typedef EFI_STATUS (EFIAPI *SWITCH_READER) (IN OUT BOOLEAN *Value);

VOID PublishSetting (IN CONST EFI_GUID *TokenSpace, IN UINTN Token, IN BOOLEAN Value) {
  EFI_STATUS Status = PcdSetExBool (TokenSpace, Token, Value);
  ASSERT_EFI_ERROR (Status);
}

// Reads one switch into a cleared BOOLEAN (a failed read leaves FALSE) and
// publishes it in Token, unless Token is 0. Returns the switch.
BOOLEAN ReadSwitch (IN SWITCH_READER Reader, IN UINTN Token) {
  BOOLEAN Value = FALSE;
  EFI_STATUS Status = Reader (&Value);
  ASSERT_EFI_ERROR (Status);
  if (Token != 0) {
    PublishSetting (&gTvxSettingsTokenSpaceGuid, Token, Value);
  }
  return Value;
}

}  // namespace

VOID SaveCommonSettingsToPcd (IN CONST EV_ACCESS_PPI *EvAccessPpi, IN CONST TVX_FN0_NVRAM_PPI *Fn0NvramPpi) {
  PublishSetting (&gTvxSettingsTokenSpaceGuid, PcdTvxShowSplashScreen, ShowSplashScreen (EvAccessPpi));

  if (ReadSwitch (ReadMaintenanceSwitch1, 0)) {
    DEBUG ((DEBUG_ERROR, "Maintenance Switch1 is set.\n"));
  }
  if (ReadSwitch (ReadMaintenanceSwitch2, PcdTvxMaintenanceSwitch2)) {
    DEBUG ((DEBUG_ERROR, "Maintenance Switch2 is set.\n"));
  }
  if (ReadSwitch (ReadMaintenanceSwitch3, 0)) {
    DEBUG ((DEBUG_ERROR, "Maintenance Switch3 is set.\n"));
  }
  if (ReadSwitch (ReadMaintenanceSwitch4, PcdTvxMaintenanceSwitch4)) {
    DEBUG ((DEBUG_ERROR, "Maintenance Switch4 is set.\n"));
  }
  if (ReadSwitch (ReadMaintenanceSwitch5, PcdTvxMaintenanceSwitch5)) {
    DEBUG ((DEBUG_ERROR, "Maintenance Switch5 is set.\n"));
  }
  if (ReadSwitch (ReadMaintenanceSwitch7, PcdTvxMaintenanceSwitch7)) {
    DEBUG ((DEBUG_ERROR, "Maintenance Switch7 is set.\n"));
  }
  if (ReadSwitch (ReadMaintenanceSwitch12, PcdTvxMaintenanceSwitch12)) {
    DEBUG ((DEBUG_ERROR, "Maintenance Switch12 is set.\n"));
  }

  UINT8 Setting = 0;
  if (EFI_ERROR (Fn0NvramPpi->Fn0NvramRead (Fn0NvramPpi, Setting333Offset, 1, &Setting))) {
    ASSERT (FALSE);
    Setting = 0;
  }
  PublishSetting (&gTvxPlatformTokenSpaceGuid, PcdTvxNvramSetting333, (BOOLEAN)(Setting != 0));
}
