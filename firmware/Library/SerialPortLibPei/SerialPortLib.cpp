// The serial port library: the UART chosen in NVRAM.
//
// Placeholder: the UART driver comes with the serial-port work; until then
// SerialPortInitialize does nothing and succeeds.
#include <Library/SerialPortLib.h>

EFI_STATUS EFIAPI SerialPortInitialize (VOID) {
  return EFI_SUCCESS;
}
