// The early 80 x 25 text console on the ASIC's video function.
#pragma once

#include <Base.h>

// Brings the console up (the full mode set-up on the first PEI pass only).
VOID EFIAPI InitEVideo (VOID);
