// Port I/O and memory-mapped I/O, one access of the stated width each, in
// program order. 16-bit ports must be even and 32-bit ports multiples of 4;
// MMIO addresses must be aligned to the width (asserted).
//
// Physical memory (flash, video memory, device windows) is only ever reached
// through these routines; firmware never turns a physical address into a
// pointer.
#pragma once

#include <Base.h>

UINT8 EFIAPI IoRead8 (IN UINTN Port);
UINT16 EFIAPI IoRead16 (IN UINTN Port);
UINT32 EFIAPI IoRead32 (IN UINTN Port);
UINT8 EFIAPI IoWrite8 (IN UINTN Port, IN UINT8 Value);
// Puts the low byte on Port and the high byte on Port + 1.
UINT16 EFIAPI IoWrite16 (IN UINTN Port, IN UINT16 Value);
UINT32 EFIAPI IoWrite32 (IN UINTN Port, IN UINT32 Value);

UINT8 EFIAPI MmioRead8 (IN UINTN Address);
UINT16 EFIAPI MmioRead16 (IN UINTN Address);
UINT32 EFIAPI MmioRead32 (IN UINTN Address);
UINT8 EFIAPI MmioWrite8 (IN UINTN Address, IN UINT8 Value);
UINT16 EFIAPI MmioWrite16 (IN UINTN Address, IN UINT16 Value);
UINT32 EFIAPI MmioWrite32 (IN UINTN Address, IN UINT32 Value);

// Copies between a memory-mapped window and an ordinary buffer, as a memory
// copy would (no alignment needed). Return Buffer.
UINT8 *EFIAPI MmioReadBuffer8 (IN UINTN StartAddress, IN UINTN Length, OUT UINT8 *Buffer);
CONST UINT8 *EFIAPI MmioWriteBuffer8 (IN UINTN StartAddress, IN UINTN Length, IN CONST UINT8 *Buffer);
