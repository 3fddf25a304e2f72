// The steps of the entry sequence that live in the module itself (beyond the
// bus set-up, the enumeration and the service PPIs).
#pragma once

#include <Ppi/DeviceConfig.h>
#include <Ppi/EvAccess.h>
#include <Ppi/TvxFn0.h>
#include <Ppi/TvxFn0Nvram.h>
#include <Ppi/TvxFn2Nvram.h>

// Adds the default feature enables of window registers 0xDD and 0xDE
// (0x16 and 0xC0, no bit cleared), writes 0x08 to 0xD0, sets bit 7 of the
// 32-bit register 0x188, then writes 1 to register 0x21 and 4 to register
// 0x20 of logical device 0 through DeviceConfigPpi.
VOID TvxAsicEarlySetup (IN CONST TVX_FN0_PPI *Fn0Ppi, IN CONST DEVICE_CONFIG_PPI *DeviceConfigPpi);
// Reports the reset cause: copies the reset-cause word (window 0x74) to
// 0x76 and clears it; records a warm reset in NVRAM byte 0x49 (bit 2) and
// a cold one by clearing the byte; then runs CheckAsrReset. Returns the
// word read.
UINT16 IopPostStatus (IN CONST TVX_FN0_PPI *Fn0Ppi, IN CONST TVX_FN0_NVRAM_PPI *Fn0NvramPpi);
// Clears the ASR bits of NVRAM byte 0x35, services the ASR timer
// (registers 0x5B, 0x58, 0x5D) and, unless the byte's diagnostics bit is
// set, records an ASR timeout that the ASR status word (0x76) reports in
// bit 0 of the byte. TRUE exactly when a timeout was recorded.
BOOLEAN CheckAsrReset (IN CONST TVX_FN0_PPI *Fn0Ppi, IN CONST TVX_FN0_NVRAM_PPI *Fn0NvramPpi);
// Publishes the splash-screen wish, maintenance switches 2, 4, 5, 7 and 12
// and whether NVRAM byte 0x333 is nonzero as boolean PCDs; switches 1 and 3
// are only reported. Reads the scan chain.
VOID SaveCommonSettingsToPcd (IN CONST EV_ACCESS_PPI *EvAccessPpi, IN CONST TVX_FN0_NVRAM_PPI *Fn0NvramPpi);
// ORs Bits into early-POST-error byte Offset of the NVRAM.
VOID SetEarlyPostErrors (IN CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi, IN UINT8 Offset, IN UINT8 Bits);

// Platform feature controls.
// Disables every general-purpose input (window 0x44 and 0x64 <- 0) and
// fills the registers at 0x48 and 0x68 with ones.
VOID TarvexGpiInit (IN CONST TVX_FN0_PPI *Fn0Ppi);
// Turns a pending erase-defaults request (byte 6 of the paged store = 1)
// into EV "XJTUDF" = 0x02 and clears the byte; a request whose EV write
// fails stays pending.
VOID HandleEraseDefaultsRequest (IN CONST TVX_FN0_NVRAM_PPI *Fn0NvramPpi);
// Clears the UHCI enable (window 0xDE bit 6) when bit 5 of linear-window
// byte 0x334 is set.
VOID TarvexUHCIControl (IN CONST TVX_FN0_PPI *Fn0Ppi, IN CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi);
// Clears the SNA enable (window 0xDD bit 2) when bit 0 of byte 3 of EV
// "XJHATA" is clear.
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
