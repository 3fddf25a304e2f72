// The system configuration flow of the first PEI pass: every NVRAM region
// opened, the hidden and read-only fields validated and their regions locked
// again, the operator's and the management processor's requests honoured,
// and, when the configuration cannot be trusted, the defaults loaded and the
// server power-cycled. Later passes only lock the regions again.
#include "Init/TvxInitPeim/NvramCfg.h"
#include "Init/TvxInitPeim/OperatorMessages.h"
#include "Init/TvxInitPeim/SequenceSteps.h"

#include <Library/DebugLib.h>
#include <Library/PcdLib.h>
#include <Library/PciExpressLib.h>
#include <Library/ScanChainLib.h>
#include <Library/TarvexResetSequenceLib.h>
#include <Library/TvxPeiLib.h>
#include <Library/ZtManagementLib.h>
#include <TvxModulePcds.h>

namespace {

// PCI Express configuration register of function 0 that is the region
// descriptor register (the same register as function 0's I/O offset 0xAC).
constexpr UINT32 RegionDescriptorRegister = 0x8AC;
constexpr UINT32 RegionCount = 4;

// The paths that give up on the configuration, each with its early-POST-error
// bits: they record them, tell the operator, load the defaults and have the
// management processor power-cycle the server. Does not return.
VOID LoadDefaultsAndPowerCycle (CONST EV_ACCESS_PPI *EvAccessPpi, CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi, UINT8 Byte, UINT8 Bits,
                                BOOLEAN KeepVariableStore) {
  SetEarlyPostErrors (Fn2NvramPpi, Byte, Bits);
  ShowDefaultConfigMessage (TRUE);
  ShowPowerCycleMessage ();
  DefaultConfigSystem (EvAccessPpi, Fn2NvramPpi, KeepVariableStore);
  ZtManagementPowerCycle ();
}

// Programs every region descriptor with start 0, size 0 and no protection.
VOID OpenAllRegions (VOID) {
  UINTN Register = PCI_EXPRESS_LIB_ADDRESS (FixedPcdGet8 (PcdPciExpressTarvexBus), 0, 0, RegionDescriptorRegister);
  for (UINT32 Index = 0; Index < RegionCount; Index++) {
    PciExpressWrite32 (Register, (((UINT32)NvSecGranularity () << 5) | Index) << 24);
  }
}

UINT8 ReadByte (CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi, UINT32 Offset) {
  UINT8 Value = 0;
  EFI_STATUS Status = Fn2NvramPpi->Fn2NvramRead (Fn2NvramPpi, Offset, sizeof (Value), &Value);
  ASSERT_EFI_ERROR (Status);
  return Value;
}

// Power lost while the BIOS held the EV store leaves its request flag up:
// the configuration may be damaged, which the checks below find if so.
VOID ReportInterruptedCriticalSection (CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi) {
  if (ReadByte (Fn2NvramPpi, NVRAM_CRITICAL_SECTION_OFFSET) == 0) {
    return;
  }
  DEBUG ((DEBUG_ERROR, "WARNING: A power cycle occurred while the BIOS was executing a critical code section!\n"));
  DEBUG ((DEBUG_ERROR, "         This may cause configuration data corruption!\n"));
  CONST UINT8 Zero = 0;
  EFI_STATUS Status = Fn2NvramPpi->Fn2NvramWrite (Fn2NvramPpi, NVRAM_CRITICAL_SECTION_OFFSET, 1, 1, &Zero);
  ASSERT_EFI_ERROR (Status);
}

}  // namespace

VOID HandleSystemConfiguration (IN CONST TVX_FN0_PPI *Fn0Ppi, IN CONST DEVICE_CONFIG_PPI *DeviceConfigPpi,
                                IN CONST EV_ACCESS_PPI *EvAccessPpi, IN CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi) {
  DEBUG ((DEBUG_INFO, "%a\n", __func__));
  ASSERT (FirstTimePei ());

  OpenAllRegions ();
  ASSERT (!IsHiddenRegionLockedNvSec ());
  ASSERT (!IsReadOnlyRegionLockedNvSec ());
  ASSERT (!IsVariableStoreRegionLockedNvSec ());

  ReportInterruptedCriticalSection (Fn2NvramPpi);

  ValidateHiddenNvram (Fn2NvramPpi);
  if (FixedPcdGetBool (PcdNvSecEnable)) {
    ASSERT (IsHiddenRegionLockedNvSec ());
  }

  ClearSecureBootSignature (Fn2NvramPpi);
  ValidateProductId (Fn2NvramPpi);
  ValidateSerialNumber (Fn2NvramPpi);
  ValidateAssetTag (Fn2NvramPpi);
  ValidatePsf (Fn2NvramPpi);
  if (FixedPcdGetBool (PcdNvSecEnable)) {
    LockReadOnlyRegionNvSec ();
  }

  CheckMaintJumper (Fn0Ppi, DeviceConfigPpi, EvAccessPpi, Fn2NvramPpi);
  FirstTimeSystem (EvAccessPpi, Fn2NvramPpi);
  CheckDupcfgColdReboot (Fn2NvramPpi);

  // A reset request wins over the corrupted mark, which wins over the EV
  // checksum; the checksum is not computed when either is present.
  UINT8 Request = ReadByte (Fn2NvramPpi, NVRAM_REQUEST_OFFSET);
  if ((Request & (NVRAM_REQUEST_RESET | NVRAM_REQUEST_RESET_REBUILD)) != 0) {
    DEBUG ((DEBUG_ERROR, "%a: Configuration Reset requested. Loading defaults and power cycling!\n", __func__));
    BOOLEAN KeepVariableStore = (BOOLEAN)((Request & NVRAM_REQUEST_RESET_REBUILD) == 0);
    if ((Request & NVRAM_REQUEST_RESET) != 0) {
      LoadDefaultsAndPowerCycle (EvAccessPpi, Fn2NvramPpi, 0, 0x20, KeepVariableStore);
    } else {
      LoadDefaultsAndPowerCycle (EvAccessPpi, Fn2NvramPpi, 1, 0x80, KeepVariableStore);
    }
  } else if ((Request & NVRAM_REQUEST_CORRUPTED) != 0) {
    DEBUG ((DEBUG_ERROR, "%a: NVRAM marked corrupted. Loading defaults and power cycling!\n", __func__));
    LoadDefaultsAndPowerCycle (EvAccessPpi, Fn2NvramPpi, 0, 0x04, FALSE);
  } else if (CheckSumEnvVars (Fn2NvramPpi) != 0) {
    DEBUG ((DEBUG_ERROR, "%a: bad EV checksum. Loading defaults and power cycling!\n", __func__));
    LoadDefaultsAndPowerCycle (EvAccessPpi, Fn2NvramPpi, 0, 0x08, FALSE);
  }
}

VOID FirstTimeSystem (IN CONST EV_ACCESS_PPI *EvAccessPpi, IN CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi) {
  if (FixedPcdGetBool (PcdNvSecEnable)) {
    ASSERT (IsHiddenRegionLockedNvSec());
    ASSERT (IsReadOnlyRegionLockedNvSec());
  }
  if (NvramSignatureValid (Fn2NvramPpi)) {
    return;
  }
  DEBUG ((DEBUG_ERROR, "%a: NVRAM signature bogus!  Default configuration required.\n", __func__));
  LoadDefaultsAndPowerCycle (EvAccessPpi, Fn2NvramPpi, 0, 0x04, FALSE);
}

VOID ValidateHiddenNvram (IN CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi) {
  ASSERT (!IsHiddenRegionLockedNvSec ());
  // The switch's read status is not looked at: a failed read leaves it clear.
  BOOLEAN EraseRequested = FALSE;
  (VOID) ReadMaintenanceSwitch5 (&EraseRequested);
  if (EraseRequested) {
    EraseAllPasswords (Fn2NvramPpi);
  } else {
    ValidateAllPasswords (Fn2NvramPpi);
  }
  if (!HiddenNvramSignatureValid (Fn2NvramPpi)) {
    SetHiddenNvramSignature (Fn2NvramPpi);
  }
  if (FixedPcdGetBool (PcdNvSecEnable)) {
    LockHiddenRegionNvSec ();
  }
}

VOID LockNvramRegions (VOID) {
  ASSERT (!IsHiddenRegionLockedNvSec ());
  ASSERT (!IsReadOnlyRegionLockedNvSec ());
  ASSERT (!IsVariableStoreRegionLockedNvSec ());
  if (FixedPcdGetBool (PcdNvSecEnable)) {
    LockHiddenRegionNvSec ();
    LockReadOnlyRegionNvSec ();
  }
}
