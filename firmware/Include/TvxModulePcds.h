// Build-time PCDs of TvxInitPeim, shared by the module and the libraries
// linked into it. Binary-patchable values are read-only globals that a tool
// may patch in the image (read with PatchPcdGet*); fixed values are constants
// (read with FixedPcdGet*). The names keep the _gPcd_ spelling so that
// assertion texts name the PCD they test.
#pragma once

#include <Base.h>

// Placement of the ASIC.
extern const volatile UINT8 _gPcd_BinaryPatch_PcdTarvexRootPortDevice;    // 0x1C
extern const volatile UINT8 _gPcd_BinaryPatch_PcdTarvexRootPortFunction;  // 2
extern const volatile UINT64 _gPcd_BinaryPatch_PcdPciExpressBaseAddress;  // 0x80000000
inline constexpr UINT8 _gPcd_FixedAtBuild_PcdPciExpressTarvexBus = 1;

// NVRAM region map.
extern const volatile UINT32 _gPcd_BinaryPatch_PcdBiosNvramRegionSize;             // 0xC0000
extern const volatile UINT32 _gPcd_BinaryPatch_PcdEvNvramOffset;                   // 0x1000
extern const volatile UINT32 _gPcd_BinaryPatch_PcdEvNvramSize;                     // 0xF000
extern const volatile UINT32 _gPcd_BinaryPatch_PcdHiddenNvramOffset;               // 0x10000
extern const volatile UINT32 _gPcd_BinaryPatch_PcdHiddenNvramSize;                 // 0x4000
extern const volatile UINT32 _gPcd_BinaryPatch_PcdReadOnlyNvramOffset;             // 0x14000
extern const volatile UINT32 _gPcd_BinaryPatch_PcdReadOnlyNvramSize;               // 0x4000
extern const volatile UINT32 _gPcd_BinaryPatch_PcdNvramVariableStoreSize;          // 0x2C000
extern const volatile UINT32 _gPcd_BinaryPatch_PcdNvramVariableStoreFtwQueueSize;  // 0x4000
extern const volatile UINT32 _gPcd_BinaryPatch_PcdNvramVariableStoreFtwSpareSize;  // 0x30000
extern const volatile UINT32 _gPcd_BinaryPatch_PcdNvramFtwSpareOffset;             // 0x90000
inline constexpr UINT32 _gPcd_FixedAtBuild_PcdNvramVariableStoreRegionOffset = 0x60000;
inline constexpr UINT32 _gPcd_FixedAtBuild_PcdNvramFtwWorkingOffset = 0x8C000;

// NVRAM region protection through the ASIC's descriptors.
inline constexpr BOOLEAN _gPcd_FixedAtBuild_PcdNvSecEnable = TRUE;

// EV store: polls of the management processor's busy register (1 ms apart)
// before a claim gives up.
inline constexpr UINT16 _gPcd_FixedAtBuild_PcdEvLockRetryCount = 2000;

// Standard variable-store sizes the NVRAM layout must agree with.
inline constexpr UINT32 _gPcd_FixedAtBuild_PcdFlashNvStorageVariableSize = 0x2C000;
inline constexpr UINT32 _gPcd_FixedAtBuild_PcdFlashNvStorageFtwWorkingSize = 0x4000;
inline constexpr UINT32 _gPcd_FixedAtBuild_PcdFlashNvStorageFtwSpareSize = 0x30000;

// Debug output.
extern const volatile UINT8 _gPcd_BinaryPatch_PcdDebugPropertyMask;             // 0x2F
extern const volatile UINT8 _gPcd_BinaryPatch_PcdReportStatusCodePropertyMask;  // 0x07
extern const volatile UINT8 _gPcd_BinaryPatch_PcdDebugCmosIndexPort;            // 0x72
extern const volatile UINT8 _gPcd_BinaryPatch_PcdDebugCmosDataPort;             // 0x73

// Serial port: 8 data bits, no parity, one stop bit; FIFOs enabled and
// cleared; no hardware flow control or cable detection.
inline constexpr UINT8 _gPcd_FixedAtBuild_PcdSerialLineControl = 0x03;
inline constexpr UINT8 _gPcd_FixedAtBuild_PcdSerialFifoControl = 0x07;
inline constexpr BOOLEAN _gPcd_FixedAtBuild_PcdSerialUseHardwareFlowControl = FALSE;
inline constexpr BOOLEAN _gPcd_FixedAtBuild_PcdSerialDetectCable = FALSE;

// Real-time clock: how long an update cycle may keep the clock busy (us).
extern const volatile UINT32 _gPcd_BinaryPatch_PcdRealTimeClockUpdateTimeout;  // 100000

// PcdDebugPropertyMask bits.
#define DEBUG_PROPERTY_DEBUG_ASSERT_ENABLED 0x01
#define DEBUG_PROPERTY_DEBUG_PRINT_ENABLED  0x02
#define DEBUG_PROPERTY_DEBUG_CODE_ENABLED   0x04

// PcdReportStatusCodePropertyMask bits.
#define REPORT_STATUS_CODE_PROPERTY_PROGRESS_CODE_ENABLED 0x01
#define REPORT_STATUS_CODE_PROPERTY_ERROR_CODE_ENABLED    0x02
#define REPORT_STATUS_CODE_PROPERTY_DEBUG_CODE_ENABLED    0x04
