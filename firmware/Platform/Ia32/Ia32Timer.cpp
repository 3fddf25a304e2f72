// Busy waits on IA32. A write to the POST-code port 0x80 takes about a
// microsecond on the legacy bus, which is precise enough for the waits of
// this module (they are lower bounds).
#include <Library/PlatformLib.h>
#include <Library/TimerLib.h>

UINTN EFIAPI MicroSecondDelay (IN UINTN Microseconds) {
  for (UINTN Tick = 0; Tick < Microseconds; Tick++) {
    PlatformIoWrite (0x80, 1, 0);
  }
  return Microseconds;
}
