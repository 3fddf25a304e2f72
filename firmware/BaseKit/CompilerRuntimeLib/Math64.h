// 64-bit division for the IA32 build, where the processor divides 64 bits
// by 32 at most and the compiler calls a helper for every 64-bit division.
// The helpers of Ia32/ are thin entry points over these routines. They are
// written with 32-bit divisions, shifts and compares only, so that they
// never call a helper themselves, and they build on the host too, where
// their tests run them against the host compiler's own arithmetic.
#pragma once

#include <Base.h>

// Dividend / Divisor, rounded toward zero; *Remainder (when not null) gets
// Dividend % Divisor. A zero Divisor does not fault: the quotient is all
// ones and the remainder is Dividend.
UINT64 EFIAPI DivideU64x64 (IN UINT64 Dividend, IN UINT64 Divisor, OUT UINT64 *Remainder OPTIONAL);

// Signed Dividend / Divisor, rounded toward zero as C divides; the remainder
// takes the sign of Dividend. A zero Divisor gives -1 and the remainder
// Dividend; the minimum value divided by -1 gives the minimum value back
// (the quotient wraps) and a remainder of 0.
INT64 EFIAPI DivideS64x64 (IN INT64 Dividend, IN INT64 Divisor, OUT INT64 *Remainder OPTIONAL);
