// The UART configuration step's pieces: placing the ASIC's serial devices
// (logical devices 2 and 8 of the configuration port) and opening the
// chipset's LPC decoding for their bases. ConfigureUarts itself is declared
// with the other steps (SequenceSteps.h).
#pragma once

#include <Ppi/DeviceConfig.h>

// Opens LPC decoding at Address: EFI_SUCCESS, also when it is already
// decoded; EFI_ABORTED for address 0, or when both COM decoders are taken
// (for a COM base) or all four generic ranges are (for any other address).
// Writes the LPC bridge's decode (0x80), enable (0x82) or generic-range
// (0x84-0x90) registers at PCI 0:31.0.
EFI_STATUS LpcIoDecodeEnable (IN UINT16 Address, IN UINT16 Length);

// TRUE when COM A or COM B is enabled and decodes the range with COM decode
// value Decode (0: 0x3F8, 1: 0x2F8, 5: 0x2E8, 7: 0x3E8).
BOOLEAN IsComRangeDecoded (IN UINT8 Decode);

// Opens the LPC decoding of Base, then activates logical device Device at
// Base with interrupt Irq (registers 0x30, 0x60, 0x61, 0x70).
VOID ConfigureSerialDevice (IN CONST DEVICE_CONFIG_PPI *DeviceConfigPpi, IN UINT8 Device, IN UINT16 Base, IN UINT8 Irq);

// Deactivates logical device Device (register 0x30 := 0).
VOID DisableSerialDevice (IN CONST DEVICE_CONFIG_PPI *DeviceConfigPpi, IN UINT8 Device);
