// The real-time clock helpers.
#pragma once

#include <Pi/PiPeiCis.h>

// Library constructor: brings the real-time clock into its working
// configuration and a valid date.
EFI_STATUS EFIAPI SystemTimeLibConstructor (IN EFI_PEI_FILE_HANDLE FileHandle, IN CONST EFI_PEI_SERVICES **PeiServices);
