// CMOS access and checksum.
#pragma once

#include <Base.h>

// EFI_SUCCESS when the CMOS checksum matches and the battery held.
EFI_STATUS EFIAPI ChecksumZtCmos (VOID);
// Loads the CMOS defaults from the default image in flash.
EFI_STATUS EFIAPI LoadCmosDefaults (VOID);
