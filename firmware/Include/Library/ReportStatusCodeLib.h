// Status-code reports through the PEI ReportStatusCode service.
#pragma once

#include <Pi/PiStatusCode.h>

// Reports a status code whose extended data (ExtendedDataSize bytes, at most
// REPORT_STATUS_CODE_EX_MAX_DATA) is typed by ExtendedDataGuid, or by
// gEfiStatusCodeSpecificDataGuid when that is null. Best effort: returns
// EFI_UNSUPPORTED when no services table is available or the data is too
// large, otherwise the service's status.
#define REPORT_STATUS_CODE_EX_MAX_DATA 236

EFI_STATUS EFIAPI ReportStatusCodeEx (IN EFI_STATUS_CODE_TYPE Type, IN EFI_STATUS_CODE_VALUE Value, IN UINT32 Instance,
                                      IN CONST EFI_GUID *CallerId OPTIONAL, IN CONST EFI_GUID *ExtendedDataGuid OPTIONAL,
                                      IN CONST VOID *ExtendedData OPTIONAL, IN UINTN ExtendedDataSize);
