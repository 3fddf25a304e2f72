// Status-code reports with extended data, through the PEI ReportStatusCode
// service. The services pointer is read without the table-pointer assertion:
// the debug library reports assertions through here, and a missing table
// must not make it assert again.
#include <Library/BaseMemoryLib.h>
#include <Library/PlatformLib.h>
#include <Library/ReportStatusCodeLib.h>
#include <Pi/PiPeiCis.h>

EFI_STATUS EFIAPI ReportStatusCodeEx (IN EFI_STATUS_CODE_TYPE Type, IN EFI_STATUS_CODE_VALUE Value, IN UINT32 Instance,
                                      IN CONST EFI_GUID *CallerId OPTIONAL, IN CONST EFI_GUID *ExtendedDataGuid OPTIONAL,
                                      IN CONST VOID *ExtendedData OPTIONAL, IN UINTN ExtendedDataSize) {
  CONST EFI_PEI_SERVICES **PeiServices = (CONST EFI_PEI_SERVICES **)PlatformReadPeiServicesTablePointer ();
  if (PeiServices == nullptr || ExtendedDataSize > REPORT_STATUS_CODE_EX_MAX_DATA ||
      (ExtendedData == nullptr && ExtendedDataSize != 0)) {
    return EFI_UNSUPPORTED;
  }

  // The header and the data, 8-byte aligned.
  UINT64 Buffer[(sizeof (EFI_STATUS_CODE_DATA) + REPORT_STATUS_CODE_EX_MAX_DATA + 7) / 8];
  EFI_STATUS_CODE_DATA *Header = (EFI_STATUS_CODE_DATA *)Buffer;
  Header->HeaderSize = (UINT16)sizeof (EFI_STATUS_CODE_DATA);
  Header->Size = (UINT16)ExtendedDataSize;
  CopyGuid (&Header->Type, ExtendedDataGuid != nullptr ? ExtendedDataGuid : &gEfiStatusCodeSpecificDataGuid);
  if (ExtendedDataSize != 0) {
    CopyMem (Header + 1, ExtendedData, ExtendedDataSize);
  }

  return (*PeiServices)->ReportStatusCode (PeiServices, Type, Value, Instance, CallerId, Header);
}
