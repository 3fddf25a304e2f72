// The PEI services table pointer, as the PEI core keeps it for the module.
#include <Library/DebugLib.h>
#include <Library/PeiServicesTablePointerLib.h>
#include <Library/PlatformLib.h>

CONST EFI_PEI_SERVICES **EFIAPI GetPeiServicesTablePointer (VOID) {
  CONST EFI_PEI_SERVICES **PeiServices = (CONST EFI_PEI_SERVICES **)PlatformReadPeiServicesTablePointer ();
  ASSERT_PURE (PeiServices != NULL);
  return PeiServices;
}
