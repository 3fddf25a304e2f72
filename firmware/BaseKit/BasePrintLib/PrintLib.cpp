// The print library's entry points: ASCII and UTF-16 output into buffers.
//
// They turn a buffer size in bytes into a character limit and hand over to
// the one formatting engine (PrintFormat.cpp). A buffer too small for even
// the NUL (or a null buffer) is left untouched and gets 0 characters.
#include <Library/PrintLib.h>

#include "PrintFormat.h"

// Formats an ASCII Format into an ASCII buffer of BufferSize bytes; returns
// the characters written, the NUL excluded.
UINTN EFIAPI AsciiVSPrint (OUT CHAR8 *StartOfBuffer, IN UINTN BufferSize, IN CONST CHAR8 *FormatString, IN VA_LIST Marker) {
  if (StartOfBuffer == nullptr || BufferSize == 0) {
    return 0;
  }
  return BasePrintLibFormat (StartOfBuffer, BufferSize - 1, FormatString, Marker);
}

// AsciiVSPrint with its arguments passed directly.
UINTN EFIAPI AsciiSPrint (OUT CHAR8 *StartOfBuffer, IN UINTN BufferSize, IN CONST CHAR8 *FormatString, ...) {
  VA_LIST Marker;
  VA_START (Marker, FormatString);
  UINTN Count = AsciiVSPrint (StartOfBuffer, BufferSize, FormatString, Marker);
  VA_END (Marker);
  return Count;
}

// Formats a UTF-16 Format into an ASCII buffer of BufferSize bytes; UTF-16
// characters above 0x7F (of the format or of %s arguments) become '?'.
UINTN EFIAPI AsciiSPrintUnicodeFormat (OUT CHAR8 *StartOfBuffer, IN UINTN BufferSize, IN CONST CHAR16 *FormatString, ...) {
  if (StartOfBuffer == nullptr || BufferSize == 0) {
    return 0;
  }
  VA_LIST Marker;
  VA_START (Marker, FormatString);
  UINTN Count = BasePrintLibFormat (StartOfBuffer, BufferSize - 1, FormatString, Marker);
  VA_END (Marker);
  return Count;
}

// Formats a UTF-16 Format into a UTF-16 buffer of BufferSize bytes, so at
// most BufferSize / 2 - 1 characters and the NUL; returns the characters
// written, the NUL excluded.
UINTN EFIAPI UnicodeVSPrint (OUT CHAR16 *StartOfBuffer, IN UINTN BufferSize, IN CONST CHAR16 *FormatString, IN VA_LIST Marker) {
  UINTN Capacity = BufferSize / sizeof (CHAR16);
  if (StartOfBuffer == nullptr || Capacity == 0) {
    return 0;
  }
  return BasePrintLibFormat (StartOfBuffer, Capacity - 1, FormatString, Marker);
}

// UnicodeVSPrint with its arguments passed directly.
UINTN EFIAPI UnicodeSPrint (OUT CHAR16 *StartOfBuffer, IN UINTN BufferSize, IN CONST CHAR16 *FormatString, ...) {
  VA_LIST Marker;
  VA_START (Marker, FormatString);
  UINTN Count = UnicodeVSPrint (StartOfBuffer, BufferSize, FormatString, Marker);
  VA_END (Marker);
  return Count;
}
