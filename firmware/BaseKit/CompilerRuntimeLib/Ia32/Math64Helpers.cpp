// The 64-bit division helpers that the compiler calls on IA32 (Microsoft
// ABI): _aulldiv, _aullrem, _alldiv and _allrem. Each takes the dividend
// and then the divisor on the stack, returns the result in EDX:EAX and pops
// its 16 bytes of arguments (stdcall). The symbols carry no stdcall
// decoration, so the asm labels give them their exact names. 64-bit
// multiplies and shifts are expanded inline by the compiler on this target
// and need no helper.
#include "BaseKit/CompilerRuntimeLib/Math64.h"

#define RUNTIME_HELPER __attribute__ ((stdcall))

extern "C" {

UINT64 RUNTIME_HELPER _aulldiv (UINT64 Dividend, UINT64 Divisor) __asm__("__aulldiv");
UINT64 RUNTIME_HELPER _aullrem (UINT64 Dividend, UINT64 Divisor) __asm__("__aullrem");
INT64 RUNTIME_HELPER _alldiv (INT64 Dividend, INT64 Divisor) __asm__("__alldiv");
INT64 RUNTIME_HELPER _allrem (INT64 Dividend, INT64 Divisor) __asm__("__allrem");

UINT64 RUNTIME_HELPER _aulldiv (UINT64 Dividend, UINT64 Divisor) {
  return DivideU64x64 (Dividend, Divisor, nullptr);
}

UINT64 RUNTIME_HELPER _aullrem (UINT64 Dividend, UINT64 Divisor) {
  UINT64 Remainder;
  DivideU64x64 (Dividend, Divisor, &Remainder);
  return Remainder;
}

INT64 RUNTIME_HELPER _alldiv (INT64 Dividend, INT64 Divisor) {
  return DivideS64x64 (Dividend, Divisor, nullptr);
}

INT64 RUNTIME_HELPER _allrem (INT64 Dividend, INT64 Divisor) {
  INT64 Remainder;
  DivideS64x64 (Dividend, Divisor, &Remainder);
  return Remainder;
}

}  // extern "C"
