// The error-level mask that decides which debug messages go out, chosen at
// run time by the NVRAM debug-level byte.
#include <Library/DebugLib.h>
#include <Library/TvxNvMmioLib.h>
#include <Library/ZtPeiDebugLib.h>

namespace {

constexpr UINT16 NvramDebugLevelOffset = 0x275;
constexpr UINT16 NvramCustomDebugMaskOffset = 0x427;

}  // namespace

UINT32 EFIAPI GetDebugPrintErrorLevel (VOID) {
  switch (TvxNvMmioRead8 (NvramDebugLevelOffset)) {
    case 1:
      return DEBUG_ERROR;
    case 2:
      return DEBUG_ERROR | DEBUG_INFO | DEBUG_LOAD | DEBUG_WARN;
    case 3:
      return DEBUG_ERROR | DEBUG_INFO | DEBUG_LOAD | DEBUG_WARN | DEBUG_NET;
    case 9:
      return TvxNvMmioRead32 (NvramCustomDebugMaskOffset);
    case 10:
      return DEBUG_ERROR | DEBUG_VERBOSE | DEBUG_NET | DEBUG_VARIABLE | DEBUG_DISPATCH | DEBUG_INFO | DEBUG_FS | DEBUG_LOAD |
             DEBUG_WARN;
    default:
      // 0 and every value without a meaning: no message passes.
      return 0;
  }
}
