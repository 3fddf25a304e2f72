// The PI stall PPI.
#pragma once

#include <Pi/PiPeiCis.h>

// A caller finds the wait service by this GUID and calls Stall with the structure itself as This.
inline constexpr EFI_GUID gEfiPeiStallPpiGuid = {0x1F4C6F90, 0xB06B, 0x48D8, {0xA2, 0x01, 0xBA, 0xE5, 0xF1, 0xCD, 0x7D, 0x56}};

typedef struct _EFI_PEI_STALL_PPI EFI_PEI_STALL_PPI;

typedef EFI_STATUS (EFIAPI *EFI_PEI_STALL) (IN CONST EFI_PEI_SERVICES **PeiServices, IN CONST EFI_PEI_STALL_PPI *This,
                                            IN UINTN Microseconds);

struct _EFI_PEI_STALL_PPI {
  // Granularity of the wait, in microseconds.
  UINTN Resolution;
  EFI_PEI_STALL Stall;
};
