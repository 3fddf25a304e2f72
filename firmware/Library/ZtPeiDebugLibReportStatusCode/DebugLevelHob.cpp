// Library constructor that hands the debug level kept in EV "XJHDBG" to
// later boot phases as a GUID HOB.
#include <Guid/TvxDebugLevelHob.h>
#include <Library/HobLib.h>
#include <Library/PeiServicesLib.h>
#include <Library/ZtPeiDebugLib.h>
#include <Ppi/EvAccess.h>

EFI_STATUS EFIAPI DebugLevelHobConstructor (IN EFI_PEI_FILE_HANDLE FileHandle, IN CONST EFI_PEI_SERVICES **PeiServices) {
  (VOID) FileHandle;
  (VOID) PeiServices;

  // The constructor runs before this module installs EvAccessPpi, so the HOB
  // appears only when another module already offers the EV store.
  VOID *Interface = nullptr;
  if (EFI_ERROR (PeiServicesLocatePpi (&gTvxEvAccessPpiGuid, 0, nullptr, &Interface))) {
    return EFI_SUCCESS;
  }
  CONST EV_ACCESS_PPI *EvAccessPpi = (CONST EV_ACCESS_PPI *)Interface;

  CHAR8 Name[] = "XJHDBG";
  UINT8 Value = 0;
  UINTN Size = sizeof (Value);
  if (EFI_ERROR (EvAccessPpi->EvGet (EvAccessPpi, Name, &Size, &Value))) {
    return EFI_SUCCESS;
  }
  BuildGuidDataHob (&gTvxDebugLevelHobGuid, &Value, sizeof (Value));
  return EFI_SUCCESS;
}
