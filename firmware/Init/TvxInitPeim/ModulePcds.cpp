// Values of the module's binary-patchable PCDs in this build.
#include <TvxModulePcds.h>

// The volatile keeps the compiler from folding an initialiser into the code, so a value patched
// into the built image is the one read.
extern const volatile UINT8 _gPcd_BinaryPatch_PcdTarvexRootPortDevice = 0x1C;
extern const volatile UINT8 _gPcd_BinaryPatch_PcdTarvexRootPortFunction = 2;
extern const volatile UINT64 _gPcd_BinaryPatch_PcdPciExpressBaseAddress = 0x80000000;

extern const volatile UINT32 _gPcd_BinaryPatch_PcdBiosNvramRegionSize = 0xC0000;
// The regions abut, so a size change moves the next offset: 0x1000 + 0xF000 = 0x10000 (hidden),
// 0x10000 + 0x4000 = 0x14000 (read-only).
extern const volatile UINT32 _gPcd_BinaryPatch_PcdEvNvramOffset = 0x1000;
extern const volatile UINT32 _gPcd_BinaryPatch_PcdEvNvramSize = 0xF000;
extern const volatile UINT32 _gPcd_BinaryPatch_PcdHiddenNvramOffset = 0x10000;
extern const volatile UINT32 _gPcd_BinaryPatch_PcdHiddenNvramSize = 0x4000;
extern const volatile UINT32 _gPcd_BinaryPatch_PcdReadOnlyNvramOffset = 0x14000;
extern const volatile UINT32 _gPcd_BinaryPatch_PcdReadOnlyNvramSize = 0x4000;
extern const volatile UINT32 _gPcd_BinaryPatch_PcdNvramVariableStoreSize = 0x2C000;
extern const volatile UINT32 _gPcd_BinaryPatch_PcdNvramVariableStoreFtwQueueSize = 0x4000;
extern const volatile UINT32 _gPcd_BinaryPatch_PcdNvramVariableStoreFtwSpareSize = 0x30000;
// The spare area ends exactly at the region's end, 0x90000 + 0x30000 = 0xC0000, and matches store
// plus queue, 0x2C000 + 0x4000.
extern const volatile UINT32 _gPcd_BinaryPatch_PcdNvramFtwSpareOffset = 0x90000;

// In DebugLib's bits, 0x20 without 0x10 makes a failed ASSERT loop forever instead of breaking.
extern const volatile UINT8 _gPcd_BinaryPatch_PcdDebugPropertyMask = 0x2F;
extern const volatile UINT8 _gPcd_BinaryPatch_PcdReportStatusCodePropertyMask = 0x07;
extern const volatile UINT8 _gPcd_BinaryPatch_PcdDebugCmosIndexPort = 0x72;
extern const volatile UINT8 _gPcd_BinaryPatch_PcdDebugCmosDataPort = 0x73;

extern const volatile UINT32 _gPcd_BinaryPatch_PcdRealTimeClockUpdateTimeout = 100000;
