// DeviceConfigPpi of the platform module: writes a logical device's
// configuration register through the configuration port at 0x2E/0x2F.
// Behind it the ASIC's serial devices are logical devices 2 and 8; where
// each was placed (activate, base, IRQ) reads back as
// Server::logicalDevice(2) and (8).
#pragma once

#include <cstdint>

#include "sim/common/PeiAbi.h"

namespace tvx::sim {

inline constexpr uint16_t kDeviceConfigIndexPort = 0x2E;
inline constexpr uint16_t kDeviceConfigDataPort = 0x2F;
// Index of the logical-device select register behind the index port.
inline constexpr uint8_t kDeviceConfigSelectRegister = 0x07;

// The interface. WriteConfig(This, LogicalDevice, Register, Access, Value)
// takes Access DEVICE_CONFIG_WRITE_BYTE and a non-null Value (else
// EFI_INVALID_PARAMETER), then writes the current boot's machine ports:
// 0x2E <- 0x07, 0x2F <- LogicalDevice, 0x2E <- Register, 0x2F <- *Value.
const DEVICE_CONFIG_PPI& deviceConfigPpi();
const EFI_PEI_PPI_DESCRIPTOR& deviceConfigPpiDescriptor();

}  // namespace tvx::sim
