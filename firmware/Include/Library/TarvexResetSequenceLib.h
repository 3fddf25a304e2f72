// The ASIC's reset sequence.
#pragma once

#include <Base.h>

// TRUE on the first PEI pass since the ASIC's reset sequence began (the low
// nibble of the reset-sequence register is 0).
BOOLEAN EFIAPI FirstTimePei (VOID);
