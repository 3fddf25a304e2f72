// The granularity of the region descriptors and the granule size of each
// code.
#include <Library/DebugLib.h>
#include <Library/PcdLib.h>
#include <Library/TvxPeiLib.h>
#include <TvxModulePcds.h>

UINT8 EFIAPI NvSecGranularity (VOID) {
  return FixedPcdGetBool (PcdNvSecEnable) ? 3 : 0;
}

UINT32 EFIAPI ConvertNvSecGranularityToSize (IN UINT8 Code) {
  switch (Code) {
    case 0:
      return 0x40;
    case 1:
      return 0x1000;
    case 2:
      return 0x2000;
    case 3:
      return 0x4000;
    case 4:
      return 0x8000;
    case 5:
      return 0x10000;
    case 6:
      return 0x20000;
    case 7:
      return 0x40000;
    default:
      ASSERT (FALSE);
      return 0;
  }
}
