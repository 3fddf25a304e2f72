// Port and memory-mapped I/O on top of the platform layer, with the width
// and alignment checks every caller relies on.
#include <Library/DebugLib.h>
#include <Library/IoLib.h>
#include <Library/PlatformLib.h>

// Single-value accesses go to the platform layer with a width of 1, 2 or 4 bytes. The 16- and
// 32-bit ones first assert that the address is a multiple of that width, which a byte access meets
// at any address. Writes return the value passed in, not one read back from the device.
UINT8 EFIAPI IoRead8 (IN UINTN Port) {
  return (UINT8)PlatformIoRead (Port, 1);
}

UINT16 EFIAPI IoRead16 (IN UINTN Port) {
  ASSERT_PURE ((Port & 1) == 0);
  return (UINT16)PlatformIoRead (Port, 2);
}

UINT32 EFIAPI IoRead32 (IN UINTN Port) {
  // Both low bits must be clear: port 0x72 passes the 16-bit check but fails here, since 0x72 & 3
  // is 2.
  ASSERT_PURE ((Port & 3) == 0);
  return PlatformIoRead (Port, 4);
}

UINT8 EFIAPI IoWrite8 (IN UINTN Port, IN UINT8 Value) {
  PlatformIoWrite (Port, 1, Value);
  return Value;
}

UINT16 EFIAPI IoWrite16 (IN UINTN Port, IN UINT16 Value) {
  ASSERT_PURE ((Port & 1) == 0);
  PlatformIoWrite (Port, 2, Value);
  return Value;
}

UINT32 EFIAPI IoWrite32 (IN UINTN Port, IN UINT32 Value) {
  ASSERT_PURE ((Port & 3) == 0);
  PlatformIoWrite (Port, 4, Value);
  return Value;
}

UINT8 EFIAPI MmioRead8 (IN UINTN Address) {
  return (UINT8)PlatformMmioRead (Address, 1);
}

UINT16 EFIAPI MmioRead16 (IN UINTN Address) {
  ASSERT_PURE ((Address & 1) == 0);
  return (UINT16)PlatformMmioRead (Address, 2);
}

UINT32 EFIAPI MmioRead32 (IN UINTN Address) {
  ASSERT_PURE ((Address & 3) == 0);
  return (UINT32)PlatformMmioRead (Address, 4);
}

UINT8 EFIAPI MmioWrite8 (IN UINTN Address, IN UINT8 Value) {
  PlatformMmioWrite (Address, 1, Value);
  return Value;
}

UINT16 EFIAPI MmioWrite16 (IN UINTN Address, IN UINT16 Value) {
  ASSERT_PURE ((Address & 1) == 0);
  PlatformMmioWrite (Address, 2, Value);
  return Value;
}

UINT32 EFIAPI MmioWrite32 (IN UINTN Address, IN UINT32 Value) {
  ASSERT_PURE ((Address & 3) == 0);
  PlatformMmioWrite (Address, 4, Value);
  return Value;
}

// StartAddress and Length go on unchecked, a zero Length included; no alignment is asserted here.
UINT8 *EFIAPI MmioReadBuffer8 (IN UINTN StartAddress, IN UINTN Length, OUT UINT8 *Buffer) {
  PlatformMmioReadBuffer (StartAddress, Length, Buffer);
  return Buffer;
}

// Returns the start of Buffer, so a caller writing in pieces must advance its own pointer.
CONST UINT8 *EFIAPI MmioWriteBuffer8 (IN UINTN StartAddress, IN UINTN Length, IN CONST UINT8 *Buffer) {
  PlatformMmioWriteBuffer (StartAddress, Length, Buffer);
  return Buffer;
}
