// The platform layer: the few primitives that differ between the real IA32
// machine and the simulated server. Platform/Ia32 implements them with port
// instructions, volatile memory accesses and the IDT; Platform/Host binds
// them to the simulated machine of the calling thread. Each backend also
// implements CpuDeadLoop and CpuBreakpoint (BaseLib.h) and MicroSecondDelay
// (TimerLib.h). Everything else of the firmware is built on these and is the
// same in both builds.
#pragma once

#include <Base.h>

UINT32 EFIAPI PlatformIoRead (IN UINTN Port, IN UINTN Width);
VOID EFIAPI PlatformIoWrite (IN UINTN Port, IN UINTN Width, IN UINT32 Value);
UINT64 EFIAPI PlatformMmioRead (IN UINTN Address, IN UINTN Width);
VOID EFIAPI PlatformMmioWrite (IN UINTN Address, IN UINTN Width, IN UINT64 Value);
VOID EFIAPI PlatformMmioReadBuffer (IN UINTN Address, IN UINTN Length, OUT VOID *Buffer);
VOID EFIAPI PlatformMmioWriteBuffer (IN UINTN Address, IN UINTN Length, IN CONST VOID *Buffer);

// The PEI services table pointer the PEI core keeps for the module; may be
// null before the core has set it. GetPeiServicesTablePointer asserts it.
CONST VOID *EFIAPI PlatformReadPeiServicesTablePointer (VOID);
