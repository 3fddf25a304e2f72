// Formatted printing into buffers. Directives: %a (ASCII string), %s (UTF-16
// string), %c, %d, %u, %x, %X, %p, %g (GUID), %r (EFI_STATUS as its name),
// %% , with the flags "-", "+", " ", "0", ",", a width (or "*"), a precision
// and "l"/"L" for 64-bit integers. Each "\n" of a format becomes "\r\n"; a
// "\r" already before the "\n" gives one pair. Arguments are not changed.
// Every routine returns the number of characters written, without the NUL,
// and never writes past BufferSize bytes (the output is cut and terminated).
#pragma once

#include <Base.h>

UINTN EFIAPI AsciiVSPrint (OUT CHAR8 *StartOfBuffer, IN UINTN BufferSize, IN CONST CHAR8 *FormatString, IN VA_LIST Marker);
UINTN EFIAPI AsciiSPrint (OUT CHAR8 *StartOfBuffer, IN UINTN BufferSize, IN CONST CHAR8 *FormatString, ...);
// An ASCII result from a UTF-16 format string.
UINTN EFIAPI AsciiSPrintUnicodeFormat (OUT CHAR8 *StartOfBuffer, IN UINTN BufferSize, IN CONST CHAR16 *FormatString, ...);
// A UTF-16 result from a UTF-16 format string; BufferSize is in bytes.
UINTN EFIAPI UnicodeVSPrint (OUT CHAR16 *StartOfBuffer, IN UINTN BufferSize, IN CONST CHAR16 *FormatString, IN VA_LIST Marker);
UINTN EFIAPI UnicodeSPrint (OUT CHAR16 *StartOfBuffer, IN UINTN BufferSize, IN CONST CHAR16 *FormatString, ...);
