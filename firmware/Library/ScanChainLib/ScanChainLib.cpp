// Scan-chain reads through ScanChainPpi, located anew on every call, and
// the one-bit readers of the maintenance switches.
#include <Library/DebugLib.h>
#include <Library/PeiServicesLib.h>
#include <Library/ScanChainLib.h>
#include <Ppi/TvxScanChain.h>

namespace {

// Reads maintenance switches as single scan-chain bits. Each public reader passes a fixed base and
// bit to ReadSwitch, which rejects a null pointer and then goes through ScanChainLibMemIdRead to
// the PPI. The status comes back unchanged, so callers must check it before using the value.
EFI_STATUS ReadSwitch (UINT32 Base, UINT32 Bit, BOOLEAN *Value) {
  if (Value == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  // Start and end are the same bit. The result is then reduced to TRUE for exactly 1 and FALSE for
  // anything else, even when the read failed.
  EFI_STATUS Status = ScanChainLibMemIdRead (Base, Bit, Bit, Value);
  *Value = (BOOLEAN)(*Value == 1);
  return Status;
}

}  // namespace

EFI_STATUS EFIAPI ScanChainLibMemIdRead (IN UINT32 Base, IN UINT32 StartBit, IN UINT32 EndBit, OUT VOID *Buffer) {
  VOID *Interface = nullptr;
  EFI_STATUS Status = PeiServicesLocatePpi (&gTvxScanChainPpiGuid, 0, nullptr, &Interface);
  // On this path Buffer is not touched and keeps the caller's contents.
  if (EFI_ERROR (Status)) {
    DEBUG ((DEBUG_ERROR, "%a: Unable to locate scan chain protocol, %r\n", __func__, Status));
    return Status;
  }
  CONST TVX_SCAN_CHAIN_PPI *ScanChainPpi = (CONST TVX_SCAN_CHAIN_PPI *)Interface;
  return ScanChainPpi->ScanChainRead (ScanChainPpi, Base, StartBit, EndBit, Buffer);
}

EFI_STATUS EFIAPI ReadMaintenanceSwitch1 (IN OUT BOOLEAN *Value) {
  return ReadSwitch (0, 0, Value);
}

EFI_STATUS EFIAPI ReadMaintenanceSwitch2 (IN OUT BOOLEAN *Value) {
  return ReadSwitch (0, 1, Value);
}

EFI_STATUS EFIAPI ReadMaintenanceSwitch3 (IN OUT BOOLEAN *Value) {
  return ReadSwitch (0, 2, Value);
}

EFI_STATUS EFIAPI ReadMaintenanceSwitch4 (IN OUT BOOLEAN *Value) {
  return ReadSwitch (0, 3, Value);
}

EFI_STATUS EFIAPI ReadMaintenanceSwitch5 (IN OUT BOOLEAN *Value) {
  return ReadSwitch (0, 4, Value);
}

EFI_STATUS EFIAPI ReadMaintenanceSwitch6 (IN OUT BOOLEAN *Value) {
  return ReadSwitch (0, 5, Value);
}

EFI_STATUS EFIAPI ReadMaintenanceSwitch7 (IN OUT BOOLEAN *Value) {
  return ReadSwitch (0, 6, Value);
}

// Switch 12 breaks the base 0, bit number minus one pattern: it is bit 3 of base 1.
EFI_STATUS EFIAPI ReadMaintenanceSwitch12 (IN OUT BOOLEAN *Value) {
  return ReadSwitch (1, 3, Value);
}
