// Environment variables by name, for code without an EvAccessPpi pointer,
// and the scrub that brings the EV store in line with the default EV image
// in flash. Every failure is also reported as a status code.
#pragma once

#include <Base.h>

// Reads EV Name (upper-cased in place) into the DataSize bytes of Data. The
// EV's actual size is not returned. EFI_INVALID_PARAMETER for a NULL Name or
// Data or a zero DataSize, EFI_NOT_READY without EvAccessPpi, else EvGet's
// status.
EFI_STATUS EFIAPI ZtGetEvByName (IN CHAR8 *Name, OUT VOID *Data, IN UINTN DataSize);
// Writes EV Name with the DataSize bytes of Data; a DataSize of 0 deletes it.
// EFI_INVALID_PARAMETER for a NULL Name or a NULL Data with a nonzero
// DataSize, EFI_NOT_READY without EvAccessPpi, else EvSet's status.
EFI_STATUS EFIAPI ZtSetEvByName (IN CHAR8 *Name, IN VOID *Data, IN UINTN DataSize);

// Creates the EVs of the default EV image that the store lacks and resets
// to their defaults those whose value is 1024 bytes or longer; other EVs
// stay as they are. EFI_NOT_READY without EvAccessPpi, EFI_NOT_FOUND
// without an image, else EFI_SUCCESS.
EFI_STATUS EFIAPI ScrubEvValues (VOID);

// Searches the flash area that holds the default EV image (the user-defined
// defaults when their first byte is 1, else the default binary when
// CheckDefaultBinary found it complete, else the built-in area) for the
// UINT32 Signature at every byte position with four bytes left. *Address is
// where the search stopped: the match (EFI_SUCCESS) or the area's end
// (EFI_NOT_FOUND).
EFI_STATUS EFIAPI FindDefaultEvImage (IN UINT32 Signature, OUT UINTN *Address);

// Searches Length bytes of flash from Address for the little-endian UINT32
// Signature at every byte position with four bytes left in the area (and
// below 4 GiB); TRUE with the first match in *Found. Flash is read through
// the memory-mapped window.
BOOLEAN EFIAPI FindFlashSignature (IN UINTN Address, IN UINTN Length, IN UINT32 Signature, OUT UINTN *Found);
