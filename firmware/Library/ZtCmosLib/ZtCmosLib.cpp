// CMOS byte access, the checksum over the settings area and the record of a
// lost RTC battery.
#include <Library/DebugLib.h>
#include <Library/IoLib.h>
#include <Library/TvxNvMmioLib.h>
#include <Library/ZtCmosLib.h>

#include "Library/ZtCmosLib/CmosAccess.h"

namespace {

// Reads and writes CMOS bytes in two banks, chosen by index bit 7, and guards bytes 0x10-0x2D with
// a 16-bit sum kept high byte first at 0x2E. Writers refresh the sum through UpdateCmosChecksum,
// and ChecksumZtCmos compares it, but only once the RTC reports valid RAM.
constexpr UINT8 RtcRegisterD = 0x0D;
constexpr UINT8 RtcValidRamAndTime = BIT7;
constexpr UINT16 NvramRtcPowerLost = 0x6B;

// The sum cannot overflow: 30 bytes of 0xFF give 7650, or 0x1DE2, stored as 0x1D at 0x2E and 0xE2
// at 0x2F.
UINT16 CmosSettingsSum (VOID) {
  UINT16 Sum = 0;
  for (UINT8 Index = CMOS_CHECKSUM_FIRST; Index <= CMOS_CHECKSUM_LAST; Index++) {
    Sum = (UINT16)(Sum + CmosLowerRead (Index));
  }
  return Sum;
}

}  // namespace

UINT8 CmosLowerRead (IN UINT8 Index) {
  IoWrite8 (CMOS_LOWER_INDEX_PORT, (UINT8)(Index | CMOS_NMI_MASK));
  return IoRead8 (CMOS_LOWER_DATA_PORT);
}

VOID CmosLowerWrite (IN UINT8 Index, IN UINT8 Value) {
  IoWrite8 (CMOS_LOWER_INDEX_PORT, (UINT8)(Index | CMOS_NMI_MASK));
  IoWrite8 (CMOS_LOWER_DATA_PORT, Value);
}

EFI_STATUS EFIAPI ReadCmos (IN UINT8 Index, OUT UINT8 *Value) {
  // These two indexes are refused before any port access, leaving *Value unset.
  if (Index == 0xFE || Index == 0xFF) {
    return EFI_NOT_FOUND;
  }
  if (Index < 0x80) {
    // Index bit 7 goes out clear, so this access drops the NMI mask that CmosLowerRead would set.
    IoWrite8 (CMOS_LOWER_INDEX_PORT, Index);
    *Value = IoRead8 (CMOS_LOWER_DATA_PORT);
  } else {
    IoWrite8 (CMOS_UPPER_INDEX_PORT, Index);
    *Value = IoRead8 (CMOS_UPPER_DATA_PORT);
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI WriteCmos (IN UINT8 Index, IN UINT8 *Value) {
  DEBUG ((DEBUG_INFO, "%a: CMOS[0x%02x] = 0x%02x\n", __func__, Index, *Value));
  if (Index < 0x80) {
    IoWrite8 (CMOS_LOWER_INDEX_PORT, Index);
    IoWrite8 (CMOS_LOWER_DATA_PORT, *Value);
  } else {
    IoWrite8 (CMOS_UPPER_INDEX_PORT, Index);
    IoWrite8 (CMOS_UPPER_DATA_PORT, *Value);
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI WriteCmosAndUpdateChecksum (IN UINT8 Index, IN UINT8 Value) {
  EFI_STATUS Status = WriteCmos (Index, &Value);
  // Bytes below 0x10, such as 0x0E, are outside the sum and need no refresh.
  if (Index >= CMOS_CHECKSUM_FIRST && Index <= CMOS_CHECKSUM_HIGH) {
    UpdateCmosChecksum ();
  }
  return Status;
}

EFI_STATUS EFIAPI UpdateCmosChecksum (VOID) {
  UINT16 Sum = CmosSettingsSum ();
  CmosLowerWrite (CMOS_CHECKSUM_LOW, (UINT8)(Sum & 0xFF));
  CmosLowerWrite (CMOS_CHECKSUM_HIGH, (UINT8)(Sum >> 8));
  return EFI_SUCCESS;
}

VOID EFIAPI SetRtcPowerLostBit (VOID) {
  DEBUG ((DEBUG_INFO, "%a: Battery power lost!\n", __func__));
  // The read and OR keep the byte's other bits; the port path is used directly, without probing
  // the memory window.
  TvxNvPortWrite8 (NvramRtcPowerLost, (UINT8)(TvxNvPortRead8 (NvramRtcPowerLost) | BIT0));
}

EFI_STATUS EFIAPI ChecksumZtCmos (VOID) {
  DEBUG ((DEBUG_INFO, "%a \n", __func__));
  UINT8 RegisterD = 0;
  ReadCmos (RtcRegisterD, &RegisterD);
  // After a battery loss the CMOS contents mean nothing, so the loss is recorded in NVRAM and the
  // sum is not even computed. Callers get the same status as for a mismatch; only the NVRAM bit
  // tells them apart.
  if ((RegisterD & RtcValidRamAndTime) == 0) {
    SetRtcPowerLostBit ();
    return EFI_VOLUME_CORRUPTED;
  }
  UINT16 Sum = CmosSettingsSum ();
  UINT8 Low = CmosLowerRead (CMOS_CHECKSUM_LOW);
  UINT8 High = CmosLowerRead (CMOS_CHECKSUM_HIGH);
  return Sum == (UINT16)((High << 8) | Low) ? EFI_SUCCESS : EFI_VOLUME_CORRUPTED;
}
