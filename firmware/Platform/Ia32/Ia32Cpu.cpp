// Processor operations on IA32.
#include <Library/BaseLib.h>

VOID EFIAPI CpuDeadLoop (VOID) {
  // A debugger releases the loop by changing Index.
  volatile UINTN Index = 0;
  while (Index == 0) {
    __asm__ __volatile__("pause");
  }
}

VOID EFIAPI CpuBreakpoint (VOID) {
  __asm__ __volatile__("int $3");
}
