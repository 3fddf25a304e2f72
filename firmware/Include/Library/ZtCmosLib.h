// CMOS access and the standard checksum over CMOS bytes 0x10-0x2D (high
// byte at 0x2E, low byte at 0x2F). Indexes 0x00-0x7F are the lower bank
// (ports 0x70/0x71), 0x80-0xFF the upper bank (ports 0x72/0x73).
#pragma once

#include <Base.h>

// EFI_SUCCESS when the checksum matches; EFI_VOLUME_CORRUPTED when it does
// not, or when RTC register D says the battery was lost (which is also
// recorded in NVRAM, SetRtcPowerLostBit).
EFI_STATUS EFIAPI ChecksumZtCmos (VOID);

// Loads the CMOS default image from flash into CMOS 0x10 onwards, clears the
// rest of the lower bank from 0x30 (keeping 0x32) and the whole upper bank,
// and makes the checksum valid. EFI_NOT_FOUND when no image is found.
EFI_STATUS EFIAPI LoadCmosDefaults (VOID);

// The CMOS byte at Index; EFI_NOT_FOUND (nothing read) for 0xFE and 0xFF.
EFI_STATUS EFIAPI ReadCmos (IN UINT8 Index, OUT UINT8 *Value);
// Writes *Value to the CMOS byte at Index; EFI_SUCCESS.
EFI_STATUS EFIAPI WriteCmos (IN UINT8 Index, IN UINT8 *Value);
// WriteCmos, then, for an index inside the checksummed area or the
// checksum's high byte (0x10-0x2E), UpdateCmosChecksum.
EFI_STATUS EFIAPI WriteCmosAndUpdateChecksum (IN UINT8 Index, IN UINT8 Value);
// Recomputes the checksum of 0x10-0x2D and stores it at 0x2F and 0x2E.
EFI_STATUS EFIAPI UpdateCmosChecksum (VOID);
// Records a lost RTC battery: sets bit 0 of NVRAM byte 0x6B (port path).
VOID EFIAPI SetRtcPowerLostBit (VOID);
