// Token numbers of the dynamic-ex PCDs the module reads and sets, by token
// space (Guid/TvxTokenSpaces.h).
#pragma once

// gTvxAsicTokenSpaceGuid: the ASIC's resources and platform flags.
#define PcdTarvexNvramWindowBase    0x10000001  // UINT32, function 2's BAR 5
#define PcdTarvexFn0IoBase          0x10000008  // UINT16, function 0's BAR 0
#define PcdTarvexFn2IoBase          0x10000009  // UINT16, function 2's BAR 0
#define PcdTarvexMmioWindowBase     0x1000000A  // UINT32, given by the platform
#define PcdTarvexMmioWindowSize     0x1000000B  // UINT32, the part of the window used
#define PcdTarvexIoWindowBase       0x1000000C  // UINT16, given by the platform
#define PcdTarvexIoWindowSize       0x1000000D  // UINT16, the part of the window used
#define PcdCmosBadChecksumPostError 0x10000012  // BOOLEAN, record a bad CMOS checksum

// gEfiMdeModulePkgTokenSpaceGuid: the UEFI variable-store bases.
#define PcdFlashNvStorageVariableBase   0x30000001  // UINT32
#define PcdFlashNvStorageFtwWorkingBase 0x30000010  // UINT32
#define PcdFlashNvStorageFtwSpareBase   0x30000013  // UINT32

// gTvxPlatformTokenSpaceGuid: default-image results.
#define PcdDefaultBinaryPresent     0xA000000E  // BOOLEAN, the image at 0xFFD40000 carries "$NVH" and "$EVS"
#define PcdUserDefaultBinaryPresent 0xA0000010  // BOOLEAN, the image at 0xFFDA0000 carries both

// gTvxSettingsTokenSpaceGuid: splash and address-display settings.
#define PcdTvxSystemName      0x90000000  // UTF-16 string, shown after the firmware vendor
#define PcdTvxShowIpv4Address 0xD0000101  // BOOLEAN, draw the IPv4 line
#define PcdTvxShowIpv6Address 0xD0000102  // BOOLEAN, draw the IPv6 line

// gTvxSettingsTokenSpaceGuid: settings published for later modules
// (BOOLEAN each).
#define PcdTvxShowSplashScreen    0x90000010  // the user wants the splash screen (EV "XJZTUS")
#define PcdTvxMaintenanceSwitch2  0x90000014
#define PcdTvxMaintenanceSwitch4  0x9000000C
#define PcdTvxMaintenanceSwitch5  0x9000000E
#define PcdTvxMaintenanceSwitch7  0x90000020
#define PcdTvxMaintenanceSwitch12 0x9000000F

// gTvxPlatformTokenSpaceGuid: NVRAM byte 0x333 is nonzero (BOOLEAN).
#define PcdTvxNvramSetting333 0x90000019

// gTvxPlatformTokenSpaceGuid: splash settings.
#define PcdTvxShowCopyright      0x11000003  // BOOLEAN, draw the copyright line
#define PcdTvxIpAddressAttribute 0x1200000D  // UINT8, console attribute of the address texts
#define PcdTvxUseBmcIpLabels     0x12000034  // BOOLEAN, "BMC" labels instead of "Qel 4"

// gEfiMdeModulePkgTokenSpaceGuid: the firmware vendor.
#define PcdFirmwareVendor 0x00010050  // UTF-16 string
