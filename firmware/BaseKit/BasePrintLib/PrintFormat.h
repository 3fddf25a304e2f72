// Internal interface of the print library: the one formatting engine behind
// the ASCII and UTF-16 entry points, and the status-name lookup of %r.
#pragma once

#include <Base.h>

// Formats Format with the arguments of Marker into Buffer, writing at most
// MaxCharacters characters and then a NUL (Buffer has room for
// MaxCharacters + 1 characters); returns the characters written, the NUL
// excluded. FormatChar and OutputChar are CHAR8 or CHAR16 each.
template <typename FormatChar, typename OutputChar>
UINTN BasePrintLibFormat (OUT OutputChar *Buffer, IN UINTN MaxCharacters, IN CONST FormatChar *Format, IN VA_LIST Marker);

extern template UINTN BasePrintLibFormat<CHAR8, CHAR8> (CHAR8 *, UINTN, CONST CHAR8 *, VA_LIST);
extern template UINTN BasePrintLibFormat<CHAR16, CHAR8> (CHAR8 *, UINTN, CONST CHAR16 *, VA_LIST);
extern template UINTN BasePrintLibFormat<CHAR16, CHAR16> (CHAR16 *, UINTN, CONST CHAR16 *, VA_LIST);

// The printed name of Status, for example "Not Found", or nullptr when the
// code has no name.
CONST CHAR8 *BasePrintLibStatusName (IN UINTN Status);
