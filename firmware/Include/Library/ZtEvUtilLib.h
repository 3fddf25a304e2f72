// Environment variables by name, for code without an EvAccessPpi pointer.
#pragma once

#include <Base.h>

// Brings the EV store in line with the default EV image in flash.
EFI_STATUS EFIAPI ScrubEvValues (VOID);

// Reads EV Name (upper-cased in place) into Data, a buffer of DataSize
// bytes, through EvAccessPpi. The EV's own size is not returned.
EFI_STATUS EFIAPI ZtGetEvByName (IN CHAR8 *Name, OUT VOID *Data, IN UINTN DataSize);
