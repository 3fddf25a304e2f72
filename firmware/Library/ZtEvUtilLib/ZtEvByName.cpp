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

namespace {

// One EV read (EvGet) or written (EvSet) by name. Arguments is whether the
// caller's arguments are usable; Failed is the status code of a failure.
EFI_STATUS EvByName (CONST CHAR8 *Caller, BOOLEAN Write, BOOLEAN Arguments, UINT32 Failed, CHAR8 *Name, VOID *Data,
                     UINTN DataSize) {
  if (!Arguments) {
    ReportEvUtilError (ZT_SC_INVALID_PARAMETER);
    ReportEvUtilError (Failed);
    return EFI_INVALID_PARAMETER;
  }
  CONST EV_ACCESS_PPI *EvAccessPpi = nullptr;
  if (EFI_ERROR (LocateEvAccessPpi (&EvAccessPpi))) {
    ReportEvUtilError (Failed);
    return EFI_NOT_READY;
  }
  // The caller's size goes by value: the EV's own size is not passed back.
  UINTN Size = DataSize;
  EFI_STATUS Status =
      Write ? EvAccessPpi->EvSet (EvAccessPpi, Name, &Size, Data) : EvAccessPpi->EvGet (EvAccessPpi, Name, &Size, Data);
  if (EFI_ERROR (Status)) {
    ReportEvUtilError (Failed);
    DEBUG ((DEBUG_ERROR, "%a : failed on %a, Status: %r\n", Caller, Name, Status));
  }
  return Status;
}

}  // namespace

EFI_STATUS EFIAPI ZtGetEvByName (IN CHAR8 *Name, OUT VOID *Data, IN UINTN DataSize) {
  return EvByName ("ZtGetEvByName", FALSE, (BOOLEAN)(Name != nullptr && Data != nullptr && DataSize != 0),
                   ZT_SC_GET_EV_BY_NAME_FAILED, Name, Data, DataSize);
}

EFI_STATUS EFIAPI ZtSetEvByName (IN CHAR8 *Name, IN VOID *Data, IN UINTN DataSize) {
  return EvByName ("ZtSetEvByName", TRUE, (BOOLEAN)(Name != nullptr && (Data != nullptr || DataSize == 0)),
                   ZT_SC_SET_EV_BY_NAME_FAILED, Name, Data, DataSize);
}
