// NVRAM by offset through NvramDistributorPpi, located anew on each call,
// for code that holds no PPI pointer.
#include <Library/DebugLib.h>
#include <Library/PeiServicesLib.h>
#include <Library/ZtManagementLib.h>
#include <Ppi/NvramDistributor.h>

namespace {

VOID ReportFailure (UINT32 Value) {
  ReportServiceStatusCode (ZT_SERVICE_ERROR_CODE, Value, 0, 0, 0, 0);
}

// The checks before an access: a buffer and a size, then the distributor.
// A failure is reported (FailureCode and its cause) and returned.
EFI_STATUS PrepareAccess (CONST VOID *Buffer, UINT32 Size, UINT32 FailureCode, CONST NVRAM_DISTRIBUTOR_PPI **Distributor) {
  if (Buffer == nullptr || Size == 0) {
    ReportFailure (FailureCode);
    ReportFailure (ZT_SC_INVALID_PARAMETER);
    return EFI_INVALID_PARAMETER;
  }
  VOID *Interface = nullptr;
  if (EFI_ERROR (PeiServicesLocatePpi (&gTvxNvramDistributorPpiGuid, 0, nullptr, &Interface))) {
    ReportFailure (ZT_SC_NVRAM_DISTRIBUTOR_NOT_FOUND);
    ReportFailure (FailureCode);
    return EFI_NOT_READY;
  }
  *Distributor = (CONST NVRAM_DISTRIBUTOR_PPI *)Interface;
  return EFI_SUCCESS;
}

// Reports a failed access with its message; returns Status.
EFI_STATUS Finish (EFI_STATUS Status, UINT32 FailureCode, CONST CHAR8 *Message) {
  if (EFI_ERROR (Status)) {
    ReportFailure (FailureCode);
    DEBUG ((DEBUG_ERROR, Message, Status));
  }
  return Status;
}

}  // namespace

EFI_STATUS EFIAPI ZtReadNvram (IN UINT32 Offset, IN UINT32 Size, OUT VOID *Buffer) {
  CONST NVRAM_DISTRIBUTOR_PPI *Distributor = nullptr;
  EFI_STATUS Status = PrepareAccess (Buffer, Size, ZT_SC_READ_NVRAM_FAILED, &Distributor);
  if (EFI_ERROR (Status)) {
    return Status;
  }
  return Finish (Distributor->ZtNvramRead (Distributor, Offset, Size, Buffer), ZT_SC_READ_NVRAM_FAILED,
                 "ZtReadNvram Failed, Status %r\n");
}

EFI_STATUS EFIAPI ZtWriteNvram (IN UINT32 Offset, IN UINT32 Size, IN CONST VOID *Buffer) {
  CONST NVRAM_DISTRIBUTOR_PPI *Distributor = nullptr;
  EFI_STATUS Status = PrepareAccess (Buffer, Size, ZT_SC_WRITE_NVRAM_FAILED, &Distributor);
  if (EFI_ERROR (Status)) {
    return Status;
  }
  return Finish (Distributor->ZtNvramWrite (Distributor, Offset, Size, 1, Buffer), ZT_SC_WRITE_NVRAM_FAILED,
                 "ZtWriteNvram Failed, Status %r\n");
}
