// The serial port chosen in NVRAM.
#pragma once

#include <Base.h>

EFI_STATUS EFIAPI SerialPortInitialize (VOID);
