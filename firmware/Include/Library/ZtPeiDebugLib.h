// Parts of the module's debug library beyond the debug-library class.
#pragma once

#include <Pi/PiPeiCis.h>

// The error-level mask chosen by the NVRAM debug-level byte (read anew on
// every call).
UINT32 EFIAPI GetDebugPrintErrorLevel (VOID);
// The CMOS debug-mode byte: 0 normal, 2 break on a failed assertion, any
// other value halt on it. The CMOS index port is restored afterwards.
UINT8 EFIAPI ReadDebugModeByte (VOID);
// Library constructor: publishes EV "XJHDBG" as the debug-level HOB when
// EvAccessPpi is already installed. Always EFI_SUCCESS.
EFI_STATUS EFIAPI DebugLevelHobConstructor (IN EFI_PEI_FILE_HANDLE FileHandle, IN CONST EFI_PEI_SERVICES **PeiServices);
