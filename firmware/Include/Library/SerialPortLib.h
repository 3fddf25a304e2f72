// The serial port chosen in NVRAM.
#pragma once

#include <Base.h>

EFI_STATUS EFIAPI SerialPortInitialize (VOID);
// Sends NumberOfBytes bytes of Buffer; returns the number handed to the UART
// (0 when Buffer is null).
UINTN EFIAPI SerialPortWrite (IN UINT8 *Buffer, IN UINTN NumberOfBytes);
