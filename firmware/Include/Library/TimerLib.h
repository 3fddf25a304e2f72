// Busy waits.
#pragma once

#include <Base.h>

// Waits at least Microseconds; returns Microseconds.
UINTN EFIAPI MicroSecondDelay (IN UINTN Microseconds);
