// The platform's serial-port hook. This platform routes and powers its
// UARTs elsewhere (the UART configuration step), so there is nothing to do.
#include <Library/SerialPortLib.h>

EFI_STATUS EFIAPI PlatformHookSerialPortInitialize (VOID) {
  return EFI_SUCCESS;
}
