// The serial port library: a 16550-compatible UART at the legacy base that
// NVRAM byte 0x274 chooses (1: 0x3F8, 2: 0x2F8, 0: no serial port), at the
// speed NVRAM byte 0x273 chooses. Nothing is kept between calls: every
// register access looks the base up in NVRAM again.
#pragma once

#include <Base.h>

// Sets the chosen UART to its speed, 8N1 and cleared FIFOs unless it is
// already set up so, and records in NVRAM byte 0x27C whether EV "XJHDTR"
// asks for serial redirection. EFI_SUCCESS (also when the port is disabled,
// which touches neither the UART nor NVRAM), EFI_ABORTED for an invalid
// choice in NVRAM, or the failing status of the platform hook.
EFI_STATUS EFIAPI SerialPortInitialize (VOID);

// Hands NumberOfBytes of Buffer to the UART, in bursts that fit its
// transmit FIFO, each once the transmitter reports empty. Returns the bytes
// handed over: 0 for a null Buffer; NumberOfBytes when the port is disabled
// or invalid (the bytes are dropped as if sent); fewer when the transmitter
// or the peer's flow control stays busy past its time-out.
UINTN EFIAPI SerialPortWrite (IN UINT8 *Buffer, IN UINTN NumberOfBytes);

// The UART register at Offset from the base NVRAM chooses now (one IoRead8
// or IoWrite8).
UINT8 EFIAPI SerialPortReadRegister (IN UINTN Offset);
UINT8 EFIAPI SerialPortWriteRegister (IN UINTN Offset, IN UINT8 Value);

// Platform hook run by SerialPortInitialize before the UART is touched; an
// error status is returned by SerialPortInitialize unchanged.
EFI_STATUS EFIAPI PlatformHookSerialPortInitialize (VOID);
