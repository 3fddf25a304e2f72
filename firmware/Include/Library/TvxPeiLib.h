// Checks on the ASIC that many steps begin with, and the NVRAM protection
// state.
#pragma once

#include <Base.h>

// TRUE when functions 0 and 2 answer with their identifiers at the I/O bases
// published by the enumeration.
BOOLEAN EFIAPI TarvexDecoding (VOID);
// TRUE when the NVRAM protection set-up is frozen.
BOOLEAN EFIAPI NvSecLocked (VOID);
