// Pool allocations from the PEI core. PEI cannot give pool memory back, so
// FreePool does nothing.
#include <Library/BaseMemoryLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/PeiServicesLib.h>

VOID *EFIAPI AllocatePool (IN UINTN AllocationSize) {
  VOID *Buffer = nullptr;
  EFI_STATUS Status = PeiServicesAllocatePool (AllocationSize, &Buffer);
  return EFI_ERROR (Status) ? nullptr : Buffer;
}

VOID *EFIAPI AllocateZeroPool (IN UINTN AllocationSize) {
  VOID *Buffer = AllocatePool (AllocationSize);
  if (Buffer != nullptr) {
    ZeroMem (Buffer, AllocationSize);
  }
  return Buffer;
}

VOID EFIAPI FreePool (IN VOID *Buffer) {
  (VOID) Buffer;
}
