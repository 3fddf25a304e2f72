// 64-bit division from 32-bit operations (see Math64.h).
#include "Math64.h"

namespace {

// Number of the highest set bit of a nonzero value (0 for bit 0).
UINTN HighBitSet64 (UINT64 Value) {
  return 63 - (UINTN)__builtin_clzll (Value);
}

UINT64 Magnitude (INT64 Value) {
  // Negating in unsigned arithmetic keeps the minimum value representable.
  return Value < 0 ? (UINT64)0 - (UINT64)Value : (UINT64)Value;
}

}  // namespace

UINT64 EFIAPI DivideU64x64 (IN UINT64 Dividend, IN UINT64 Divisor, OUT UINT64 *Remainder OPTIONAL) {
  UINT64 Quotient;
  UINT64 Rest;
  if (Divisor == 0) {
    Quotient = MAX_UINT64;
    Rest = Dividend;
  } else if (Divisor > Dividend) {
    Quotient = 0;
    Rest = Dividend;
  } else if ((Dividend >> 32) == 0) {
    // Both fit in 32 bits: the processor's own division does it.
    Quotient = (UINT32)Dividend / (UINT32)Divisor;
    Rest = (UINT32)Dividend % (UINT32)Divisor;
  } else {
    // Long division, one quotient bit per step: line the divisor's top bit
    // up with the dividend's, then subtract and shift back down.
    UINTN Shift = HighBitSet64 (Dividend) - HighBitSet64 (Divisor);
    UINT64 Subtrahend = Divisor << Shift;
    Quotient = 0;
    Rest = Dividend;
    for (UINTN Step = 0; Step <= Shift; Step++) {
      Quotient <<= 1;
      if (Rest >= Subtrahend) {
        Rest -= Subtrahend;
        Quotient |= 1;
      }
      Subtrahend >>= 1;
    }
  }
  if (Remainder != nullptr) {
    *Remainder = Rest;
  }
  return Quotient;
}

INT64 EFIAPI DivideS64x64 (IN INT64 Dividend, IN INT64 Divisor, OUT INT64 *Remainder OPTIONAL) {
  if (Divisor == 0) {
    if (Remainder != nullptr) {
      *Remainder = Dividend;
    }
    return -1;
  }
  UINT64 Rest;
  UINT64 Quotient = DivideU64x64 (Magnitude (Dividend), Magnitude (Divisor), &Rest);
  if ((Dividend < 0) != (Divisor < 0)) {
    Quotient = (UINT64)0 - Quotient;
  }
  if (Remainder != nullptr) {
    *Remainder = (INT64)(Dividend < 0 ? (UINT64)0 - Rest : Rest);
  }
  return (INT64)Quotient;
}
