// Checks on the ASIC that many steps begin with, and the NVRAM region
// protections: the ASIC's region descriptors (function 0 I/O base + 0xAC,
// selected through its top byte at + 0xAF) and the freeze bit (+ 0xDC).
#pragma once

#include <Base.h>

// TRUE when functions 0 and 2 answer with their identifiers at the I/O bases
// published by the enumeration.
BOOLEAN EFIAPI TarvexDecoding (VOID);
// TRUE when the NVRAM protection set-up is frozen.
BOOLEAN EFIAPI NvSecLocked (VOID);

// TRUE when the hidden (index 0), read-only (2) or variable-store (3) region
// carries a protection. Selects the region by writing the descriptor's top
// byte, then reads the descriptor.
BOOLEAN EFIAPI IsHiddenRegionLockedNvSec (VOID);
BOOLEAN EFIAPI IsReadOnlyRegionLockedNvSec (VOID);
BOOLEAN EFIAPI IsVariableStoreRegionLockedNvSec (VOID);

// Program the hidden region's descriptor as hidden, the read-only region's
// as read-only, or the read-only region's without protection. They write
// nothing when the protection feature is off, and refuse (after the
// assertion) a region of more granules than a descriptor holds.
VOID EFIAPI LockHiddenRegionNvSec (VOID);
VOID EFIAPI LockReadOnlyRegionNvSec (VOID);
VOID EFIAPI UnlockReadOnlyRegionNvSec (VOID);

// The granularity code of the descriptors: 3 (16 KB granules) when the
// protection feature is on, else 0.
UINT8 EFIAPI NvSecGranularity (VOID);
// The granule size of a granularity code 0-7 (0x40 to 0x40000 bytes); any
// other code is asserted and gives 0.
UINT32 EFIAPI ConvertNvSecGranularityToSize (IN UINT8 Code);
