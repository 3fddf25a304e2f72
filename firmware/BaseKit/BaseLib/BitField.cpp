// Bit-field extraction from 32-bit values.
#include <Library/BaseLib.h>

// Bits StartBit..EndBit (inclusive) of Operand, shifted down to bit 0. A
// range outside 0..31, or with StartBit above EndBit, reads as 0.
UINT32 EFIAPI BitFieldRead32 (IN UINT32 Operand, IN UINTN StartBit, IN UINTN EndBit) {
  if (StartBit > EndBit || EndBit > 31) {
    return 0;
  }
  // Both shifts stay below 32, so the whole word (0..31) is defined too.
  UINT32 Mask = MAX_UINT32 >> (31 - (EndBit - StartBit));
  return (Operand >> StartBit) & Mask;
}
