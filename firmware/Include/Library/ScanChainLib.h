// The ASIC's scan chain (maintenance switches and board straps) for code
// that does not hold ScanChainPpi, and one reader per maintenance switch.
#pragma once

#include <Base.h>

// Reads bits StartBit..EndBit (counted from bit 0 of chain byte Base) into
// Buffer through ScanChainPpi; the locate status when the PPI is not
// installed.
EFI_STATUS EFIAPI ScanChainLibMemIdRead (IN UINT32 Base, IN UINT32 StartBit, IN UINT32 EndBit, OUT VOID *Buffer);

// Maintenance switch n is bit (n - 1) mod 8 of chain byte (n - 1) div 8.
// Each reader reads its bit into *Value and leaves TRUE only when the value
// read is exactly 1, so a failed read (the caller clears *Value first)
// leaves FALSE. Returns the read's status.
EFI_STATUS EFIAPI ReadMaintenanceSwitch1 (IN OUT BOOLEAN *Value);
EFI_STATUS EFIAPI ReadMaintenanceSwitch2 (IN OUT BOOLEAN *Value);
EFI_STATUS EFIAPI ReadMaintenanceSwitch3 (IN OUT BOOLEAN *Value);
EFI_STATUS EFIAPI ReadMaintenanceSwitch4 (IN OUT BOOLEAN *Value);
EFI_STATUS EFIAPI ReadMaintenanceSwitch5 (IN OUT BOOLEAN *Value);
EFI_STATUS EFIAPI ReadMaintenanceSwitch6 (IN OUT BOOLEAN *Value);
EFI_STATUS EFIAPI ReadMaintenanceSwitch7 (IN OUT BOOLEAN *Value);
EFI_STATUS EFIAPI ReadMaintenanceSwitch12 (IN OUT BOOLEAN *Value);
