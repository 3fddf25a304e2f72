// The PEI services table pointer on IA32: the PEI core keeps it in the four
// bytes just below the interrupt descriptor table, so that execute-in-place
// code needs no writable data to find it.
#include <Library/PlatformLib.h>

namespace {

typedef struct {
  UINT16 Limit;
  UINT32 Base;
} __attribute__ ((packed)) IDT_REGISTER;

}  // namespace

CONST VOID *EFIAPI PlatformReadPeiServicesTablePointer (VOID) {
  IDT_REGISTER Idtr;
  __asm__ __volatile__("sidt %0" : "=m"(Idtr));
  return *(CONST VOID * CONST *)(UINTN)(Idtr.Base - sizeof (UINTN));
}
