// DeviceConfigPpi of the platform module: writes one configuration register
// of a logical device behind the platform's configuration port.
#pragma once

#include <Base.h>

inline constexpr EFI_GUID gDeviceConfigPpiGuid = {0x61DE3320, 0x2B96, 0x414B, {0xA9, 0x74, 0xA6, 0x92, 0x5D, 0x0C, 0x9B, 0xEA}};

// The module always passes this value as the access argument.
#define DEVICE_CONFIG_WRITE_BYTE 2

typedef struct _DEVICE_CONFIG_PPI DEVICE_CONFIG_PPI;

typedef EFI_STATUS (EFIAPI *DEVICE_CONFIG_WRITE) (IN CONST DEVICE_CONFIG_PPI *This, IN UINT8 LogicalDevice, IN UINT8 Register,
                                                  IN UINT8 Access, IN VOID *Value);

struct _DEVICE_CONFIG_PPI {
  DEVICE_CONFIG_WRITE WriteConfig;
};
