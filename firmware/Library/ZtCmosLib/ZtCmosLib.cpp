// CMOS checksum and default loading.
//
// Placeholder: comes with the CMOS and RTC work; until then the checksum
// reports success and nothing is loaded.
#include <Library/ZtCmosLib.h>

EFI_STATUS EFIAPI ChecksumZtCmos (VOID) {
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI LoadCmosDefaults (VOID) {
  return EFI_SUCCESS;
}
