// Conversions between binary and two-digit packed BCD (as the RTC keeps it).
#include <Library/BaseLib.h>

// Value (0-99) as packed BCD: tens in the high nibble, ones in the low one.
UINT8 EFIAPI DecimalToBcd8 (IN UINT8 Value) {
  return (UINT8)(((Value / 10) << 4) | (Value % 10));
}

// Binary value of a packed BCD byte, for example 0x42 gives 42.
UINT8 EFIAPI BcdToDecimal8 (IN UINT8 Value) {
  return (UINT8)((Value >> 4) * 10 + (Value & 0x0F));
}
