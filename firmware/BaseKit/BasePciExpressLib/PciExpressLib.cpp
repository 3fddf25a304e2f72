// PCI configuration access through the memory-mapped PCI Express window at
// PcdPciExpressBaseAddress: register Address lives at base + Address.
#include <Library/DebugLib.h>
#include <Library/IoLib.h>
#include <Library/PcdLib.h>
#include <Library/PciExpressLib.h>
#include <TvxModulePcds.h>

namespace {

// The window covers 256 buses: addresses are below 0x10000000 (asserted
// for every access of every configuration cycle).
UINTN WindowAddress (UINTN Address) {
  ASSERT_PURE ((Address & ~(UINTN)0xFFFFFFF) == 0);
  return (UINTN)PatchPcdGet64 (PcdPciExpressBaseAddress) + Address;
}

}  // namespace

UINT8 EFIAPI PciExpressRead8 (IN UINTN Address) {
  return MmioRead8 (WindowAddress (Address));
}

UINT16 EFIAPI PciExpressRead16 (IN UINTN Address) {
  return MmioRead16 (WindowAddress (Address));
}

UINT32 EFIAPI PciExpressRead32 (IN UINTN Address) {
  return MmioRead32 (WindowAddress (Address));
}

UINT8 EFIAPI PciExpressWrite8 (IN UINTN Address, IN UINT8 Value) {
  return MmioWrite8 (WindowAddress (Address), Value);
}

UINT16 EFIAPI PciExpressWrite16 (IN UINTN Address, IN UINT16 Value) {
  return MmioWrite16 (WindowAddress (Address), Value);
}

UINT32 EFIAPI PciExpressWrite32 (IN UINTN Address, IN UINT32 Value) {
  return MmioWrite32 (WindowAddress (Address), Value);
}

UINT16 EFIAPI PciExpressOr16 (IN UINTN Address, IN UINT16 OrData) {
  return PciExpressWrite16 (Address, (UINT16)(PciExpressRead16 (Address) | OrData));
}

UINT32 EFIAPI PciExpressOr32 (IN UINTN Address, IN UINT32 OrData) {
  return PciExpressWrite32 (Address, PciExpressRead32 (Address) | OrData);
}
