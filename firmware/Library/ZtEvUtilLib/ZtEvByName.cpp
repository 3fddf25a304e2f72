// One EV read or written by name through EvAccessPpi, located anew on each
// call.
#include "Library/ZtEvUtilLib/ZtEvUtilInternal.h"

#include <Library/DebugLib.h>
#include <Library/PeiServicesLib.h>
#include <Library/ZtEvUtilLib.h>

VOID ReportEvUtilError (IN UINT32 Value) {
  ReportServiceStatusCode (ZT_SERVICE_ERROR_CODE, Value, 0, 0, 0, 0);
}

EFI_STATUS LocateEvAccessPpi (OUT CONST EV_ACCESS_PPI **EvAccessPpi) {
  VOID *Interface = nullptr;
  EFI_STATUS Status = PeiServicesLocatePpi (&gTvxEvAccessPpiGuid, 0, nullptr, &Interface);
  if (EFI_ERROR (Status)) {
    ReportEvUtilError (ZT_SC_EV_ACCESS_NOT_FOUND);
  }
  *EvAccessPpi = (CONST EV_ACCESS_PPI *)Interface;
  return Status;
}

EFI_STATUS EFIAPI ZtGetEvByName (IN CHAR8 *Name, OUT VOID *Data, IN UINTN DataSize) {
  if (Name == nullptr || Data == nullptr || DataSize == 0) {
    ReportEvUtilError (ZT_SC_INVALID_PARAMETER);
    ReportEvUtilError (ZT_SC_GET_EV_BY_NAME_FAILED);
    return EFI_INVALID_PARAMETER;
  }
  CONST EV_ACCESS_PPI *EvAccessPpi = nullptr;
  if (EFI_ERROR (LocateEvAccessPpi (&EvAccessPpi))) {
    ReportEvUtilError (ZT_SC_GET_EV_BY_NAME_FAILED);
    return EFI_NOT_READY;
  }
  // The caller's size goes by value: the EV's own size is not passed back.
  UINTN Size = DataSize;
  EFI_STATUS Status = EvAccessPpi->EvGet (EvAccessPpi, Name, &Size, Data);
  if (EFI_ERROR (Status)) {
    ReportEvUtilError (ZT_SC_GET_EV_BY_NAME_FAILED);
    DEBUG ((DEBUG_ERROR, "%a : failed on %a, Status: %r\n", "ZtGetEvByName", Name, Status));
  }
  return Status;
}

EFI_STATUS EFIAPI ZtSetEvByName (IN CHAR8 *Name, IN VOID *Data, IN UINTN DataSize) {
  if (Name == nullptr || (Data == nullptr && DataSize != 0)) {
    ReportEvUtilError (ZT_SC_INVALID_PARAMETER);
    ReportEvUtilError (ZT_SC_SET_EV_BY_NAME_FAILED);
    return EFI_INVALID_PARAMETER;
  }
  CONST EV_ACCESS_PPI *EvAccessPpi = nullptr;
  if (EFI_ERROR (LocateEvAccessPpi (&EvAccessPpi))) {
    ReportEvUtilError (ZT_SC_SET_EV_BY_NAME_FAILED);
    return EFI_NOT_READY;
  }
  UINTN Size = DataSize;
  EFI_STATUS Status = EvAccessPpi->EvSet (EvAccessPpi, Name, &Size, Data);
  if (EFI_ERROR (Status)) {
    ReportEvUtilError (ZT_SC_SET_EV_BY_NAME_FAILED);
    DEBUG ((DEBUG_ERROR, "%a : failed on %a, Status: %r\n", "ZtSetEvByName", Name, Status));
  }
  return Status;
}
