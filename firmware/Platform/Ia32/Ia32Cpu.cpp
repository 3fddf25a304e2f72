// Processor operations on IA32.
#include <Library/BaseLib.h>

// Out of line and external under link-time optimisation, so that a debugger
// (or the simulated board, by its name) finds every dead loop here.
__attribute__ ((noinline, used)) VOID EFIAPI CpuDeadLoop (VOID) {
  // A debugger releases the loop by changing Index.
  volatile UINTN Index = 0;
  while (Index == 0) {
    __asm__ __volatile__("pause");
  }
}

VOID EFIAPI CpuBreakpoint (VOID) {
  __asm__ __volatile__("int $3");
}
