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

// The distributor, or null after reporting FailureCode and the missing PPI.
CONST NVRAM_DISTRIBUTOR_PPI *LocateDistributor (UINT32 FailureCode) {
  VOID *Interface = nullptr;
  if (EFI_ERROR (PeiServicesLocatePpi (&gTvxNvramDistributorPpiGuid, 0, nullptr, &Interface))) {
    ReportFailure (ZT_SC_NVRAM_DISTRIBUTOR_NOT_FOUND);
    ReportFailure (FailureCode);
    return nullptr;
  }
  return (CONST NVRAM_DISTRIBUTOR_PPI *)Interface;
}

}  // namespace

EFI_STATUS EFIAPI ZtReadNvram (IN UINT32 Offset, IN UINT32 Size, OUT VOID *Buffer) {
  if (Buffer == nullptr || Size == 0) {
    ReportFailure (ZT_SC_READ_NVRAM_FAILED);
    ReportFailure (ZT_SC_INVALID_PARAMETER);
    return EFI_INVALID_PARAMETER;
  }
  CONST NVRAM_DISTRIBUTOR_PPI *Distributor = LocateDistributor (ZT_SC_READ_NVRAM_FAILED);
  if (Distributor == nullptr) {
    return EFI_NOT_READY;
  }
  EFI_STATUS Status = Distributor->ZtNvramRead (Distributor, Offset, Size, Buffer);
  if (EFI_ERROR (Status)) {
    ReportFailure (ZT_SC_READ_NVRAM_FAILED);
    DEBUG ((DEBUG_ERROR, "ZtReadNvram Failed, Status %r\n", Status));
  }
  return Status;
}

EFI_STATUS EFIAPI ZtWriteNvram (IN UINT32 Offset, IN UINT32 Size, IN CONST VOID *Buffer) {
  if (Buffer == nullptr || Size == 0) {
    ReportFailure (ZT_SC_WRITE_NVRAM_FAILED);
    ReportFailure (ZT_SC_INVALID_PARAMETER);
    return EFI_INVALID_PARAMETER;
  }
  CONST NVRAM_DISTRIBUTOR_PPI *Distributor = LocateDistributor (ZT_SC_WRITE_NVRAM_FAILED);
  if (Distributor == nullptr) {
    return EFI_NOT_READY;
  }
  EFI_STATUS Status = Distributor->ZtNvramWrite (Distributor, Offset, Size, 1, Buffer);
  if (EFI_ERROR (Status)) {
    ReportFailure (ZT_SC_WRITE_NVRAM_FAILED);
    DEBUG ((DEBUG_ERROR, "ZtWriteNvram Failed, Status %r\n", Status));
  }
  return Status;
}
