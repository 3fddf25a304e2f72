// NVRAM bytes in the first 64 KB through the linear window of function 2,
// falling back to the configuration-port path when the window does not
// answer (before the enumeration, or while its BAR is being sized). The
// window is probed again on every call: nothing is remembered.
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/IoLib.h>
#include <Library/PcdLib.h>
#include <Library/PciLib.h>
#include <Library/TvxNvMmioLib.h>
#include <TarvexAsic.h>
#include <TvxModulePcds.h>

namespace {

constexpr UINTN ProbeOffset = 0x2D;
constexpr UINT32 ProbeValue = 0xDEADBEEF;

// Probes the linear window; on success stores its base. Debug output must
// not be used here: the debug library reads its level through this path.
BOOLEAN ProbeWindow (UINTN *Base) {
  UINT32 Bar = PciCf8Read32 (PCI_LIB_ADDRESS (FixedPcdGet8 (PcdPciExpressTarvexBus), 0, 2, TARVEX_FN2_NVRAM_BAR));
  if (Bar == 0xFFFFFFFF || Bar == 0) {
    return FALSE;
  }
  // The low bits of a memory BAR are its type flags, not address bits.
  UINTN WindowBase = Bar & 0xFFFFFFF0;
  UINT32 Probe = ProbeValue;
  MmioWriteBuffer8 (WindowBase + ProbeOffset, sizeof (Probe), (CONST UINT8 *)&Probe);
  UINT32 ReadBack = 0;
  MmioReadBuffer8 (WindowBase + ProbeOffset, sizeof (ReadBack), (UINT8 *)&ReadBack);
  if (ReadBack != ProbeValue) {
    return FALSE;
  }
  *Base = WindowBase;
  return TRUE;
}

}  // namespace

BOOLEAN EFIAPI TvxNvMmioAvailable (VOID) {
  UINTN Base;
  return ProbeWindow (&Base);
}

UINT8 EFIAPI TvxNvMmioRead8 (IN UINT16 Offset) {
  ASSERT_PURE (Offset <= PatchPcdGet32 (PcdBiosNvramRegionSize));
  UINTN Base;
  if (!ProbeWindow (&Base)) {
    return TvxNvPortRead8 (Offset);
  }
  UINT8 Value = 0;
  MmioReadBuffer8 (Base + Offset, sizeof (Value), &Value);
  return Value;
}

UINT32 EFIAPI TvxNvMmioRead32 (IN UINT16 Offset) {
  ASSERT_PURE (Offset <= PatchPcdGet32 (PcdBiosNvramRegionSize));
  UINTN Base;
  if (!ProbeWindow (&Base)) {
    return TvxNvPortRead32 (Offset);
  }
  UINT32 Value = 0;
  MmioReadBuffer8 (Base + Offset, sizeof (Value), (UINT8 *)&Value);
  return Value;
}

VOID EFIAPI TvxNvMmioWrite8 (IN UINT16 Offset, IN UINT8 Value) {
  ASSERT_PURE (Offset <= PatchPcdGet32 (PcdBiosNvramRegionSize));
  UINTN Base;
  if (!ProbeWindow (&Base)) {
    TvxNvPortWrite8 (Offset, Value);
    return;
  }
  MmioWriteBuffer8 (Base + Offset, sizeof (Value), &Value);
}
