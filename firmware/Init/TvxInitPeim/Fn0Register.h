// One register of function 0's window, read or written as a single element
// through Fn0Ppi with its status asserted: the steps that set up the ASIC
// go on after a failed access with whatever their local value holds.
#pragma once

#include <Ppi/TvxFn0.h>

// Reads one Width-byte element at Register into *Value.
EFI_STATUS ReadFn0Register (IN CONST TVX_FN0_PPI *Fn0Ppi, IN UINT16 Register, IN UINT8 Width, OUT VOID *Value);
// Writes the Width-byte element *Value to Register.
EFI_STATUS WriteFn0Register (IN CONST TVX_FN0_PPI *Fn0Ppi, IN UINT16 Register, IN UINT8 Width, IN CONST VOID *Value);
// Reads the byte at Register, clears Clear, sets Set and writes it back.
VOID UpdateFn0Register8 (IN CONST TVX_FN0_PPI *Fn0Ppi, IN UINT16 Register, IN UINT8 Clear, IN UINT8 Set);
