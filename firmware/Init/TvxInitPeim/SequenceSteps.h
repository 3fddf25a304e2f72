// The steps of the entry sequence that live in the module itself (beyond the
// bus set-up, the enumeration and the service PPIs).
#pragma once

#include <Ppi/DeviceConfig.h>
#include <Ppi/EvAccess.h>
#include <Ppi/TvxFn0.h>
#include <Ppi/TvxFn0Nvram.h>
#include <Ppi/TvxFn2Nvram.h>

// ASIC feature enables and two configuration registers of logical device 0.
VOID TvxAsicEarlySetup (IN CONST TVX_FN0_PPI *Fn0Ppi, IN CONST DEVICE_CONFIG_PPI *DeviceConfigPpi);
// Reports and clears the reset cause; returns the reset-cause word.
UINT16 IopPostStatus (IN CONST TVX_FN0_PPI *Fn0Ppi, IN CONST TVX_FN0_NVRAM_PPI *Fn0NvramPpi);
// Publishes the maintenance switches and settings as PCDs.
VOID SaveCommonSettingsToPcd (IN CONST EV_ACCESS_PPI *EvAccessPpi, IN CONST TVX_FN0_NVRAM_PPI *Fn0NvramPpi);
// ORs Bits into early-POST-error byte Offset of the NVRAM.
VOID SetEarlyPostErrors (IN CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi, IN UINT8 Offset, IN UINT8 Bits);

// Platform feature controls.
VOID TarvexGpiInit (IN CONST TVX_FN0_PPI *Fn0Ppi);
VOID HandleEraseDefaultsRequest (IN CONST TVX_FN0_NVRAM_PPI *Fn0NvramPpi);
VOID TarvexUHCIControl (IN CONST TVX_FN0_PPI *Fn0Ppi, IN CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi);
VOID DisableTarvexSNAFunction (IN CONST TVX_FN0_PPI *Fn0Ppi, IN CONST EV_ACCESS_PPI *EvAccessPpi);

// Publishes whether the default-configuration image at Address carries its
// signatures.
VOID CheckDefaultBinary (IN UINT32 Address);

// System configuration: validation on the first pass, locks on later ones.
VOID HandleSystemConfiguration (IN CONST TVX_FN0_PPI *Fn0Ppi, IN CONST DEVICE_CONFIG_PPI *DeviceConfigPpi,
                                IN CONST EV_ACCESS_PPI *EvAccessPpi, IN CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi);
VOID LockNvramRegions (VOID);
VOID ClearUserPhysicalPresence (IN CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi);

// Routes and configures the ASIC's serial ports.
VOID ConfigureUarts (IN CONST TVX_FN0_PPI *Fn0Ppi, IN CONST EV_ACCESS_PPI *EvAccessPpi,
                     IN CONST DEVICE_CONFIG_PPI *DeviceConfigPpi);

// The splash header on the early video console.
VOID DrawSplashScreen (IN CONST TVX_FN0_NVRAM_PPI *Fn0NvramPpi);
