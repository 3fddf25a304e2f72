// SystemTimeLibConstructor: puts the real-time clock into its working
// configuration and a valid date.
//
// Placeholder: the RTC initialization comes with the CMOS and RTC work;
// until then the constructor does nothing and succeeds.
#include <Library/ZtSystemTimeLib.h>

EFI_STATUS EFIAPI SystemTimeLibConstructor (IN EFI_PEI_FILE_HANDLE FileHandle, IN CONST EFI_PEI_SERVICES **PeiServices) {
  (VOID) FileHandle;
  (VOID) PeiServices;
  return EFI_SUCCESS;
}
