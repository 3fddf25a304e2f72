// The ASIC's bus set-up, the register window of function 0 (Fn0Ppi), the
// installation of the service PPIs and the fixed stall they use.
#pragma once

#include <Pi/PiPeiCis.h>
#include <Ppi/TvxFn0.h>

extern CONST TVX_FN0_PPI gTvxFn0Ppi;

// Gives the root port above the ASIC its bus numbers unless the ASIC already
// answers on its bus. Uses the 0xCF8/0xCFC mechanism.
VOID SetupTarvexBusNumbers (VOID);

// The PCI Express configuration address of ASIC function 0 (asserts that it
// answers with its identifier).
UINTN TarvexFn0AddressOffset (VOID);

EFI_STATUS EFIAPI Fn0Read (IN CONST TVX_FN0_PPI *This, IN UINT16 Offset, IN UINT8 Width, IN UINT16 Count, OUT VOID *Buffer);
EFI_STATUS EFIAPI Fn0Write (IN CONST TVX_FN0_PPI *This, IN UINT16 Offset, IN UINT8 Width, IN UINT16 Count, IN CONST VOID *Buffer);

// The window's accesses for arguments the window takes (an offset up to
// 0xFFF, Count elements of 1, 2 or 4 bytes inside the 0x800-byte window):
// the identifier read of TarvexFn0AddressOffset, then the elements in
// order from Offset on. Fn0Read and Fn0Write check their arguments and
// call these; the NVRAM's page loop, whose registers always fit, calls them
// directly.
VOID Fn0WindowRead (IN UINT16 Offset, IN UINT8 Width, IN UINT16 Count, OUT VOID *Buffer);
VOID Fn0WindowWrite (IN UINT16 Offset, IN UINT8 Width, IN UINT16 Count, IN CONST VOID *Buffer);

// One register of the window, as the calls above reach it for a single
// element: the identifier read, then the access, as wide as the value (a
// byte, or a UINT16 for the page register).
UINT8 Fn0WindowRead (IN UINT16 Offset);
VOID Fn0WindowWrite (IN UINT16 Offset, IN UINT8 Value);
VOID Fn0WindowWrite (IN UINT16 Offset, IN UINT16 Value);

// Sets up the bus and installs the seven service PPIs.
EFI_STATUS InitializeFn0Services (VOID);
// Repeats the bus check and installs Fn2NvramPpi.
EFI_STATUS InitializeFn2Services (VOID);

// Stalls 500 microseconds through the PI stall PPI; EFI_UNSUPPORTED when
// there is none. Microseconds is not used.
EFI_STATUS TvxStall500 (IN UINTN Microseconds);
