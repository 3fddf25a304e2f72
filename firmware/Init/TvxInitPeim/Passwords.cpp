// The power-on and administrator password records of the hidden NVRAM
// region: their integrity by checksum byte and CRC-32, cleared when damaged,
// re-sealed when only the CRC-32 is missing or stale.
//
// Password data is never printed: messages name the record's check, never
// its bytes, and the data lives only in a stack buffer wiped on the way out.
#include "Init/TvxInitPeim/NvramCfg.h"
#include "Init/TvxInitPeim/SequenceSteps.h"

#include <Library/BaseLib.h>
#include <Library/DebugLib.h>
#include <Library/PcdLib.h>
#include <TvxModulePcds.h>

namespace {

constexpr UINT32 PasswordLength = 32;

// A record's fields, as hidden-region offsets.
typedef struct {
  UINT32 Password;  // PasswordLength bytes; all zero: no password
  UINT32 Checksum;  // UINT8, CalculateCheckSum8 of the data
  UINT32 Crc32;     // UINT32, little-endian, CalculateCrc32 of the data
} PASSWORD_RECORD;

constexpr PASSWORD_RECORD PowerOnRecord = {0x00, 0x40, 0x48};
constexpr PASSWORD_RECORD AdminRecord = {0x20, 0x41, 0x50};

// The data bytes of one record, wiped however the routine that holds them
// ends. The stores are volatile so that the compiler keeps them although
// nothing reads the buffer afterwards.
struct PASSWORD_DATA {
  UINT8 Bytes[PasswordLength] = {};

  PASSWORD_DATA () = default;
  PASSWORD_DATA (CONST PASSWORD_DATA &) = delete;
  PASSWORD_DATA &operator= (CONST PASSWORD_DATA &) = delete;
  ~PASSWORD_DATA () {
    volatile UINT8 *Wiped = Bytes;
    for (UINT32 Index = 0; Index < PasswordLength; Index++) {
      Wiped[Index] = 0;
    }
  }
};

BOOLEAN AllZero (CONST UINT8 *Bytes, UINT32 Length) {
  for (UINT32 Index = 0; Index < Length; Index++) {
    if (Bytes[Index] != 0) {
      return FALSE;
    }
  }
  return TRUE;
}

EFI_STATUS WriteCrc32 (CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi, UINT32 Crc32Offset, UINT32 Crc32) {
  CONST UINT8 Bytes[4] = {(UINT8)Crc32, (UINT8)(Crc32 >> 8), (UINT8)(Crc32 >> 16), (UINT8)(Crc32 >> 24)};
  return Fn2NvramPpi->Fn2NvramWrite (Fn2NvramPpi, Crc32Offset, sizeof (Bytes), 1, Bytes);
}

VOID ForRecord (CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi, CONST PASSWORD_RECORD *Record,
                VOID (*Operation) (CONST TVX_FN2_NVRAM_PPI *, UINT32, UINT32, UINT32)) {
  UINT32 Hidden = PatchPcdGet32 (PcdHiddenNvramOffset);
  Operation (Fn2NvramPpi, Hidden + Record->Password, Hidden + Record->Checksum, Hidden + Record->Crc32);
}

}  // namespace

VOID ValidateAllPasswords (IN CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi) {
  BOOLEAN OldSignatureValid = NvramSignatureValid (Fn2NvramPpi);
  BOOLEAN NewSignatureValid = HiddenNvramSignatureValid (Fn2NvramPpi);
  if (!OldSignatureValid && !NewSignatureValid) {
    DEBUG ((DEBUG_ERROR, "%a: NVRAM signatures invalid!  Erasing passwords!\n", __func__));
    EraseAllPasswords (Fn2NvramPpi);
    return;
  }
  DEBUG ((DEBUG_INFO, "%a: Checking Power-on password\n", __func__));
  ForRecord (Fn2NvramPpi, &PowerOnRecord, ValidatePassword);
  DEBUG ((DEBUG_INFO, "%a: Checking Admin password\n", __func__));
  ForRecord (Fn2NvramPpi, &AdminRecord, ValidatePassword);
}

VOID ValidatePassword (IN CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi, IN UINT32 PasswordOffset, IN UINT32 ChecksumOffset,
                       IN UINT32 Crc32Offset) {
  BOOLEAN OldSignatureValid = NvramSignatureValid (Fn2NvramPpi);
  BOOLEAN NewSignatureValid = HiddenNvramSignatureValid (Fn2NvramPpi);
  ASSERT (!(!OldSignatureValid && !NewSignatureValid));

  PASSWORD_DATA Data;
  EFI_STATUS Status = Fn2NvramPpi->Fn2NvramRead (Fn2NvramPpi, PasswordOffset, PasswordLength, Data.Bytes);
  if (EFI_ERROR (Status)) {
    DEBUG ((DEBUG_ERROR, "%a: NVRAM access failed! Status = %r\n", __func__, Status));
    return;
  }
  if (AllZero (Data.Bytes, PasswordLength)) {
    // Normalises the checksum byte and the CRC-32 to 0.
    DEBUG ((DEBUG_INFO, "%a: No password\n", __func__));
    ErasePassword (Fn2NvramPpi, PasswordOffset, ChecksumOffset, Crc32Offset);
    return;
  }

  UINT8 StoredChecksum = 0;
  UINT8 StoredCrc32[4] = {};
  Status = Fn2NvramPpi->Fn2NvramRead (Fn2NvramPpi, ChecksumOffset, sizeof (StoredChecksum), &StoredChecksum);
  if (!EFI_ERROR (Status)) {
    Status = Fn2NvramPpi->Fn2NvramRead (Fn2NvramPpi, Crc32Offset, sizeof (StoredCrc32), StoredCrc32);
  }
  if (EFI_ERROR (Status)) {
    DEBUG ((DEBUG_ERROR, "%a: NVRAM access failed! Status = %r\n", __func__, Status));
    return;
  }

  UINT32 Crc32 = CalculateCrc32 (Data.Bytes, PasswordLength);
  BOOLEAN ChecksumValid = (BOOLEAN)(StoredChecksum == CalculateCheckSum8 (Data.Bytes, PasswordLength));
  BOOLEAN CrcValid =
      (BOOLEAN)((StoredCrc32[0] | (StoredCrc32[1] << 8) | (StoredCrc32[2] << 16) | ((UINT32)StoredCrc32[3] << 24)) == Crc32);
  if (!ChecksumValid) {
    DEBUG ((DEBUG_ERROR, "%a: password checksum not valid\n", __func__));
  }
  if (!CrcValid) {
    DEBUG ((DEBUG_ERROR, "%a: password CRC32 not valid\n", __func__));
  }

  if (NewSignatureValid) {
    DEBUG ((DEBUG_INFO, "%a: NVRAM configuration is valid\n", __func__));
    if (!ChecksumValid) {
      DEBUG ((DEBUG_ERROR, "%a: Clearing corrupted password (checksum)\n", __func__));
      ErasePassword (Fn2NvramPpi, PasswordOffset, ChecksumOffset, Crc32Offset);
    } else if (!CrcValid) {
      DEBUG ((DEBUG_ERROR, "%a: Updating CRC32\n", __func__));
      Status = WriteCrc32 (Fn2NvramPpi, Crc32Offset, Crc32);
      if (!EFI_ERROR (Status)) {
        SetEarlyPostErrors (Fn2NvramPpi, 1, 0x40);
      }
    }
  } else if (OldSignatureValid) {
    // Under the old signature alone the CRC-32 is not trusted: the checksum
    // byte decides, and a sound record gets its CRC-32.
    if (ChecksumValid) {
      Status = WriteCrc32 (Fn2NvramPpi, Crc32Offset, Crc32);
    } else {
      DEBUG ((DEBUG_ERROR, "%a: Clearing corrupted password\n", __func__));
      ErasePassword (Fn2NvramPpi, PasswordOffset, ChecksumOffset, Crc32Offset);
    }
  }
  if (EFI_ERROR (Status)) {
    DEBUG ((DEBUG_ERROR, "%a: NVRAM access failed! Status = %r\n", __func__, Status));
  }
}

VOID ErasePassword (IN CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi, IN UINT32 PasswordOffset, IN UINT32 ChecksumOffset,
                    IN UINT32 Crc32Offset) {
  CONST UINT8 Zero = 0;
  EFI_STATUS Status = Fn2NvramPpi->Fn2NvramWrite (Fn2NvramPpi, PasswordOffset, 1, PasswordLength, &Zero);
  if (EFI_ERROR (Status)) {
    DEBUG ((DEBUG_ERROR, "%a: NVRAM access failed! Status= %r\n", __func__, Status));
    return;
  }
  Status = Fn2NvramPpi->Fn2NvramWrite (Fn2NvramPpi, ChecksumOffset, 1, 1, &Zero);
  if (!EFI_ERROR (Status)) {
    Status = Fn2NvramPpi->Fn2NvramWrite (Fn2NvramPpi, Crc32Offset, 1, sizeof (UINT32), &Zero);
  }
  if (EFI_ERROR (Status)) {
    DEBUG ((DEBUG_ERROR, "%a: NVRAM access failed! Status= %r\n", __func__, Status));
  }
}

VOID EraseAllPasswords (IN CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi) {
  ForRecord (Fn2NvramPpi, &PowerOnRecord, ErasePassword);
  ForRecord (Fn2NvramPpi, &AdminRecord, ErasePassword);
}
