// EV utilities by name and the scrubbing of overlong EVs.
//
// Placeholder: ScrubEvValues and the status codes of failed by-name accesses
// come with the EV utility work; until then ScrubEvValues does nothing and
// succeeds, and ZtGetEvByName reports its failures as a debug message only.
#include <Library/DebugLib.h>
#include <Library/PeiServicesLib.h>
#include <Library/ZtEvUtilLib.h>
#include <Ppi/EvAccess.h>

EFI_STATUS EFIAPI ScrubEvValues (VOID) {
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ZtGetEvByName (IN CHAR8 *Name, OUT VOID *Data, IN UINTN DataSize) {
  if (Name == NULL || Data == NULL || DataSize == 0) {
    return EFI_INVALID_PARAMETER;
  }
  VOID *Located = nullptr;
  EFI_STATUS Status = PeiServicesLocatePpi (&gTvxEvAccessPpiGuid, 0, nullptr, &Located);
  if (EFI_ERROR (Status)) {
    return EFI_NOT_READY;
  }
  CONST EV_ACCESS_PPI *EvAccessPpi = (CONST EV_ACCESS_PPI *)Located;
  UINTN Size = DataSize;
  Status = EvAccessPpi->EvGet (EvAccessPpi, Name, &Size, Data);
  if (EFI_ERROR (Status)) {
    DEBUG ((DEBUG_ERROR, "%a : failed on %a, Status: %r\n", __func__, Name, Status));
  }
  return Status;
}
