// CheckDupcfgColdReboot: the configuration-replication tool asks for one
// cold boot through bit 0 of NVRAM 0x39; the bit is cleared before the power
// cycle is requested, so that one request gives one cold boot.
#include "Init/TvxInitPeim/NvramCfg.h"

#include <Library/DebugLib.h>
#include <Library/ZtManagementLib.h>

namespace {

constexpr UINT8 ColdBootRequested = BIT0;

}  // namespace

VOID CheckDupcfgColdReboot (IN CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi) {
  UINT8 Request = 0;
  EFI_STATUS Status = Fn2NvramPpi->Fn2NvramRead (Fn2NvramPpi, NVRAM_COLD_BOOT_OFFSET, sizeof (Request), &Request);
  if (EFI_ERROR (Status)) {
    ASSERT_EFI_ERROR (Status);
    DEBUG ((DEBUG_ERROR, "%a: Unable to read DUPCFG_COLD_BOOT byte from NVRAM! Cold boot check will be skipped!\n", __func__));
    return;
  }
  if ((Request & ColdBootRequested) == 0) {
    return;
  }

  DEBUG ((DEBUG_INFO, "%a: DUPCFG_COLD_BOOT bit 0 is set. Initiating cold boot.\n", __func__));
  Request &= (UINT8)~ColdBootRequested;
  Status = Fn2NvramPpi->Fn2NvramWrite (Fn2NvramPpi, NVRAM_COLD_BOOT_OFFSET, 1, 1, &Request);
  if (EFI_ERROR (Status)) {
    ASSERT_EFI_ERROR (Status);
    DEBUG ((DEBUG_ERROR, "%a: Unable to reset DUPCFG_COLD_BOOT bit 0! Cold boot will be skipped!\n", __func__));
    return;
  }
  ZtManagementPowerCycle ();
}
