// ASCII and UTF-16 string lengths, sizes, comparison and copy.
//
// A null pointer counts as no string at all: its length and size are 0.
#include <Library/BaseLib.h>

// Number of characters before the NUL of String.
UINTN EFIAPI AsciiStrLen (IN CONST CHAR8 *String) {
  if (String == nullptr) {
    return 0;
  }
  UINTN Length = 0;
  while (String[Length] != '\0') {
    Length++;
  }
  return Length;
}

// Bytes String occupies, its NUL included.
UINTN EFIAPI AsciiStrSize (IN CONST CHAR8 *String) {
  if (String == nullptr) {
    return 0;
  }
  return AsciiStrLen (String) + 1;
}

// Difference of the first differing characters, read as unsigned bytes; 0
// when the strings are equal.
INTN EFIAPI AsciiStrCmp (IN CONST CHAR8 *FirstString, IN CONST CHAR8 *SecondString) {
  while (*FirstString != '\0' && *FirstString == *SecondString) {
    FirstString++;
    SecondString++;
  }
  return (INTN)(UINT8)*FirstString - (INTN)(UINT8)*SecondString;
}

// As AsciiStrCmp, looking at no more than Length characters.
INTN EFIAPI AsciiStrnCmp (IN CONST CHAR8 *FirstString, IN CONST CHAR8 *SecondString, IN UINTN Length) {
  if (Length == 0) {
    return 0;
  }
  while (Length > 1 && *FirstString != '\0' && *FirstString == *SecondString) {
    FirstString++;
    SecondString++;
    Length--;
  }
  return (INTN)(UINT8)*FirstString - (INTN)(UINT8)*SecondString;
}

// Copies Source with its NUL into Destination; returns Destination. The
// caller provides room for AsciiStrSize (Source) bytes.
CHAR8 *EFIAPI AsciiStrCpy (OUT CHAR8 *Destination, IN CONST CHAR8 *Source) {
  CHAR8 *Next = Destination;
  while ((*Next++ = *Source++) != '\0') {
  }
  return Destination;
}

// Number of CHAR16 units before the NUL of String.
UINTN EFIAPI StrLen (IN CONST CHAR16 *String) {
  if (String == nullptr) {
    return 0;
  }
  UINTN Length = 0;
  while (String[Length] != u'\0') {
    Length++;
  }
  return Length;
}

// Bytes String occupies, its NUL included.
UINTN EFIAPI StrSize (IN CONST CHAR16 *String) {
  if (String == nullptr) {
    return 0;
  }
  return (StrLen (String) + 1) * sizeof (CHAR16);
}
