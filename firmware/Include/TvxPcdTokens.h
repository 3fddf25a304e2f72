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
