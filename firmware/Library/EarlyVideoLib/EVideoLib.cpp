// The early 80 x 25 text console on the ASIC's video function.
//
// Placeholder: the console comes with the early-video work; until then
// InitEVideo does nothing.
#include <Library/EarlyVideoLib.h>

VOID EFIAPI InitEVideo (VOID) {}
