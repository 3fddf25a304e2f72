// EV utilities by name and the scrubbing of overlong EVs.
//
// Placeholder: comes with the EV utility work; until then ScrubEvValues does
// nothing and succeeds.
#include <Library/ZtEvUtilLib.h>

EFI_STATUS EFIAPI ScrubEvValues (VOID) {
  return EFI_SUCCESS;
}
