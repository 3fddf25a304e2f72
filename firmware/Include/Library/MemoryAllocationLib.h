// PEI pool allocations. Pool memory lives for the rest of PEI; FreePool
// returns nothing to the pool.
#pragma once

#include <Base.h>

VOID *EFIAPI AllocatePool (IN UINTN AllocationSize);
VOID *EFIAPI AllocateZeroPool (IN UINTN AllocationSize);
VOID EFIAPI FreePool (IN VOID *Buffer);
