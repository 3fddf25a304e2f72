// The serial port library: the UART chosen in NVRAM.
//
// Placeholder: the UART driver comes with the serial-port work; until then
// SerialPortInitialize does nothing and succeeds, and SerialPortWrite drops
// its bytes as if they were sent.
#include <Library/SerialPortLib.h>

EFI_STATUS EFIAPI SerialPortInitialize (VOID) {
  return EFI_SUCCESS;
}

UINTN EFIAPI SerialPortWrite (IN UINT8 *Buffer, IN UINTN NumberOfBytes) {
  return Buffer == nullptr ? 0 : NumberOfBytes;
}
