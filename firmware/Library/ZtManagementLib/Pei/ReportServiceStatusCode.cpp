// Status codes of the module's service clients, with the module's own file
// GUID as caller and as the type of their extended data.
#include <Guid/TvxInitPeimFile.h>
#include <Library/BaseMemoryLib.h>
#include <Library/PlatformLib.h>
#include <Library/ZtManagementLib.h>
#include <Pi/PiPeiCis.h>

namespace {

// The extended data: the data header, then the caller's byte and words.
typedef struct {
  EFI_STATUS_CODE_DATA Header;
  UINT8 Byte;
  UINT8 Reserved[3];
  UINT32 Data1;
  UINT32 Data2;
} SERVICE_STATUS_CODE_DATA;

static_assert (sizeof (SERVICE_STATUS_CODE_DATA) == 32, "the service status-code data is 32 bytes");

BOOLEAN Reportable (EFI_STATUS_CODE_TYPE Type) {
  UINT32 Kind = Type & EFI_STATUS_CODE_TYPE_MASK;
  return (BOOLEAN)(Kind == EFI_PROGRESS_CODE || Kind == EFI_ERROR_CODE || Kind == EFI_DEBUG_CODE);
}

}  // namespace

EFI_STATUS EFIAPI ReportServiceStatusCode (IN EFI_STATUS_CODE_TYPE Type, IN EFI_STATUS_CODE_VALUE Value, IN UINT8 Byte,
                                           IN UINT32 Data1, IN UINT32 Data2, IN UINT16 Size) {
  if (Value == 0) {
    return EFI_INVALID_PARAMETER;
  }
  SERVICE_STATUS_CODE_DATA Data;
  ZeroMem (&Data, sizeof (Data));
  Data.Header.HeaderSize = (UINT16)sizeof (EFI_STATUS_CODE_DATA);
  Data.Header.Size = Size;
  CopyGuid (&Data.Header.Type, &gTvxInitPeimFileGuid);
  Data.Byte = Byte;
  Data.Data1 = Data1;
  Data.Data2 = Data2;

  // Without a services table the report cannot go out; the debug library
  // must not be used to say so (it reports through the same service).
  CONST EFI_PEI_SERVICES **PeiServices = (CONST EFI_PEI_SERVICES **)PlatformReadPeiServicesTablePointer ();
  if (PeiServices == nullptr || !Reportable (Type)) {
    return EFI_ABORTED;
  }
  EFI_STATUS Status = (*PeiServices)->ReportStatusCode (PeiServices, Type, Value, 0, &gTvxInitPeimFileGuid, &Data.Header);
  return EFI_ERROR (Status) ? EFI_ABORTED : Status;
}
