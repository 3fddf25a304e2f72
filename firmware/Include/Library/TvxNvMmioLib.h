// NVRAM bytes in the first 64 KB of the region: through the linear window of
// ASIC function 2 when it answers, else through the paged registers behind
// the configuration port 0x2E/0x2F (logical device 0x0B), which need no BAR.
#pragma once

#include <Base.h>

UINT8 EFIAPI TvxNvMmioRead8 (IN UINT16 Offset);
// Little-endian.
UINT32 EFIAPI TvxNvMmioRead32 (IN UINT16 Offset);
VOID EFIAPI TvxNvMmioWrite8 (IN UINT16 Offset, IN UINT8 Value);
// TRUE when function 2's BAR 5 holds an address and a probe written at NVRAM
// offset 0x2D-0x30 (0xDEADBEEF) reads back through the window.
BOOLEAN EFIAPI TvxNvMmioAvailable (VOID);

// The port path. Each call saves and restores the configuration port's
// index, its selected logical device and the NVRAM page registers.
UINT8 EFIAPI TvxNvPortRead8 (IN UINT16 Offset);
// Four bytes of one page: Offset's low five bits must be at most 28 for the
// result to match the linear window.
UINT32 EFIAPI TvxNvPortRead32 (IN UINT16 Offset);
VOID EFIAPI TvxNvPortWrite8 (IN UINT16 Offset, IN UINT8 Value);
