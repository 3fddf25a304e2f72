// Busy waits on IA32, timed by the ACPI power-management timer: a
// free-running counter at 3.579545 MHz that the chipset keeps at
// PMBASE + 8 in I/O space, 24 bits wide (a 32-bit timer's low 24 bits count
// the same way). It needs no set-up beyond the chipset's ACPI I/O decode,
// which platform code enables before PEI modules run, and it is not shared
// with anyone who could reprogram it.
//
// The port is the binary-patchable setting PcdAcpiPmTimerPort (0x408: PMBASE
// 0x400, the south bridges' usual default); a platform with another PMBASE
// patches the image.
#include <Library/PcdLib.h>
#include <Library/PlatformLib.h>
#include <Library/TimerLib.h>

extern const volatile UINT16 _gPcd_BinaryPatch_PcdAcpiPmTimerPort = 0x408;

namespace {

constexpr UINT32 PmTimerFrequency = 3579545;
constexpr UINT32 PmTimerMask = 0xFFFFFF;

// Reads that may show one value while the timer runs: far more than fit in
// one 279 ns tick on any bus. A counter that stays put that long is not a
// running timer (the port is not decoded, or the setting is wrong).
constexpr UINT32 StuckTimerReads = 0x10000;

UINT32 ReadPmTimer (VOID) {
  return PlatformIoRead (PatchPcdGet16 (PcdAcpiPmTimerPort), 4) & PmTimerMask;
}

// Without a running timer: one write to the POST-code port 0x80 takes about
// a microsecond on the legacy bus, which keeps the wait a lower bound.
VOID WaitOnPostCodePort (UINTN Microseconds) {
  for (UINTN Tick = 0; Tick < Microseconds; Tick++) {
    PlatformIoWrite (0x80, 1, 0);
  }
}

}  // namespace

// A board without the timer (the simulated server) answers this function by
// its name and reads its argument from the stack: it stays out of line and
// external under link-time optimisation, so that every wait calls it, the
// IA32 way.
__attribute__ ((noinline, used)) UINTN EFIAPI MicroSecondDelay (IN UINTN Microseconds) {
  // Timer ticks, rounded up, so that the wait is never shorter than asked.
  UINT64 Ticks = ((UINT64)Microseconds * PmTimerFrequency + 999999) / 1000000;
  // Elapsed ticks are summed between reads that follow each other closely,
  // so the counter may wrap any number of times during a long wait.
  UINT64 Elapsed = 0;
  UINT32 Previous = ReadPmTimer ();
  UINT32 UnchangedReads = 0;
  while (Elapsed < Ticks) {
    UINT32 Now = ReadPmTimer ();
    if (Now == Previous) {
      if (++UnchangedReads == StuckTimerReads) {
        WaitOnPostCodePort (Microseconds);
        break;
      }
      continue;
    }
    UnchangedReads = 0;
    Elapsed += (Now - Previous) & PmTimerMask;
    Previous = Now;
  }
  return Microseconds;
}
