// GpiPpi, Fn0BitFieldPpi and ScanChainPpi: bit fields of the ASIC's
// general-purpose inputs, its bit-field and set-bit banks and its scan
// chain, all behind function 0's register window (Fn0Ppi). Each bank is a
// pair of byte routines over the shared bit-field engine (RegisterBits).
#include "Init/TvxInitPeim/ScanChainIo.h"

#include "Init/TvxInitPeim/Fn0.h"
#include "Init/TvxInitPeim/RegisterBits.h"

#include <Library/DebugLib.h>

extern CONST TVX_GPI_PPI gTvxGpiPpi = {GpiRead, GpiConfigure};
extern CONST TVX_FN0_BIT_FIELD_PPI gTvxFn0BitFieldPpi = {BitFieldRead, BitFieldWrite, BitFieldSetBit};
extern CONST TVX_SCAN_CHAIN_PPI gTvxScanChainPpi = {ScanChainRead};

namespace {

// A bank of byte registers in function 0's window (offsets from
// configuration offset 0x800): bytes 0..SplitAfter at LowBase + j, the rest
// up to LastByte at HighBase + j.
struct REGISTER_BANK {
  UINT32 LastByte;
  UINT32 SplitAfter;
  UINT16 LowBase;
  UINT16 HighBase;
};

constexpr REGISTER_BANK GpiLevelBank = {8, 3, 0x40, 0x5C};        // 0x40-0x43, 0x60-0x64
constexpr REGISTER_BANK GpiEnableBank = {8, 3, 0x44, 0x60};       // 0x44-0x47, 0x64-0x68
constexpr REGISTER_BANK BitFieldBank = {0x10, 7, 0xB0, 0xF0};     // 0xB0-0xB7, 0xF8-0x100
constexpr REGISTER_BANK SetBitBank = {0x10, 0x10, 0x120, 0x120};  // 0x120-0x130

constexpr UINT16 GpiTypeRegister = 0x4C;    // 16 bits: type << 8 | input number
constexpr UINT16 GpiModeRegister = 0x4E;    // 16 bits: mode << 8 | input number
constexpr UINT16 ScanChainRegister = 0xB8;  // 16 bits: index << 8 | data
constexpr UINT32 ScanChainLastByte = 0xFF;

// A chain whose index is one byte presents every index within 256 reads of
// a restart; a pass that has not reached the index by then is not
// advancing.
constexpr UINT32 ScanChainReadsPerPass = 0x100;
// Restarts before a scan-chain byte counts as missing: a chain that never
// presents the index (a short or broken chain, a function that reads all
// ones) would otherwise hold the boot forever. 100 restarts wait 50 ms.
constexpr UINT32 ScanChainRestartLimit = 100;

UINT16 BankRegister (CONST REGISTER_BANK &Bank, UINT32 Index) {
  return (UINT16)(Index <= Bank.SplitAfter ? Bank.LowBase + Index : Bank.HighBase + Index);
}

EFI_STATUS ReadBankByte (CONST REGISTER_BANK &Bank, UINT32 Index, UINT8 *Byte) {
  if (Index > Bank.LastByte) {
    return EFI_INVALID_PARAMETER;
  }
  return gTvxFn0Ppi.Fn0Read (&gTvxFn0Ppi, BankRegister (Bank, Index), 1, 1, Byte);
}

EFI_STATUS WriteBankByte (CONST REGISTER_BANK &Bank, UINT32 Index, CONST UINT8 *Byte) {
  if (Index > Bank.LastByte) {
    return EFI_INVALID_PARAMETER;
  }
  return gTvxFn0Ppi.Fn0Write (&gTvxFn0Ppi, BankRegister (Bank, Index), 1, 1, Byte);
}

EFI_STATUS WriteWindowWord (UINT16 Register, UINT16 Value) {
  return gTvxFn0Ppi.Fn0Write (&gTvxFn0Ppi, Register, 2, 1, &Value);
}

// The byte routines of each bank, as the bit-field engine takes them.
EFI_STATUS GpiLevelReadByte (IN UINT32 Index, IN OUT UINT8 *Byte) {
  return ReadBankByte (GpiLevelBank, Index, Byte);
}

EFI_STATUS GpiEnableReadByte (IN UINT32 Index, IN OUT UINT8 *Byte) {
  return ReadBankByte (GpiEnableBank, Index, Byte);
}

EFI_STATUS GpiEnableWriteByte (IN UINT32 Index, IN OUT UINT8 *Byte) {
  return WriteBankByte (GpiEnableBank, Index, Byte);
}

EFI_STATUS BitFieldReadByte (IN UINT32 Index, IN OUT UINT8 *Byte) {
  return ReadBankByte (BitFieldBank, Index, Byte);
}

EFI_STATUS BitFieldWriteByte (IN UINT32 Index, IN OUT UINT8 *Byte) {
  EFI_STATUS Status = WriteBankByte (BitFieldBank, Index, Byte);
  if (EFI_ERROR (Status) && Index <= BitFieldBank.LastByte) {
    DEBUG ((DEBUG_ERROR, "TarvexDxe/ScanChainIo PCI Mem.Write Failed: %x\n", Status));
  }
  return Status;
}

EFI_STATUS SetBitReadByte (IN UINT32 Index, IN OUT UINT8 *Byte) {
  return ReadBankByte (SetBitBank, Index, Byte);
}

EFI_STATUS SetBitWriteByte (IN UINT32 Index, IN OUT UINT8 *Byte) {
  return WriteBankByte (SetBitBank, Index, Byte);
}

// Byte Index of the scan chain: restart the sequence, then read the 16-bit
// register (each read advances it) until it presents Index. A sequence that
// skipped past Index, or did not get there, is restarted after 500
// microseconds, at most ScanChainRestartLimit times.
EFI_STATUS ScanChainReadByte (IN UINT32 Index, IN OUT UINT8 *Byte) {
  if (Index > ScanChainLastByte) {
    return EFI_INVALID_PARAMETER;
  }
  for (UINT32 Restart = 0;; Restart++) {
    EFI_STATUS Status = WriteWindowWord (ScanChainRegister, 0);
    if (EFI_ERROR (Status)) {
      return Status;
    }
    UINT16 Word = 0;
    for (UINT32 Read = 0; Read < ScanChainReadsPerPass; Read++) {
      Status = gTvxFn0Ppi.Fn0Read (&gTvxFn0Ppi, ScanChainRegister, 2, 1, &Word);
      if (EFI_ERROR (Status)) {
        return Status;
      }
      if ((UINT32)(Word >> 8) >= Index) {
        break;
      }
    }
    if ((UINT32)(Word >> 8) == Index) {
      *Byte = (UINT8)Word;
      return EFI_SUCCESS;
    }
    if (Restart == ScanChainRestartLimit) {
      DEBUG ((DEBUG_ERROR, "%a: byte %d not presented after %d restarts, %r\n", __func__, Index, Restart, EFI_DEVICE_ERROR));
      return EFI_DEVICE_ERROR;
    }
    TvxStall500 (500);
  }
}

}  // namespace

EFI_STATUS EFIAPI GpiRead (IN CONST TVX_GPI_PPI *This, IN UINT32 Base, IN UINT32 StartBit, IN UINT32 EndBit, OUT VOID *Buffer) {
  (VOID) This;
  if (Buffer == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  return ReadRegisterBits (Base, StartBit, EndBit, GpiLevelReadByte, (UINT8 *)Buffer);
}

EFI_STATUS EFIAPI GpiConfigure (IN CONST TVX_GPI_PPI *This, IN UINT32 Base, IN UINT32 Bit, IN UINT32 Type, IN UINT32 Mode) {
  (VOID) This;
  UINT64 Index = (UINT64)Base + (Bit >> 3);
  UINT8 Mask = (UINT8)(1u << (Bit & 7));
  if (Index > GpiEnableBank.LastByte) {
    return EFI_INVALID_PARAMETER;
  }
  UINT32 Byte = (UINT32)Index;
  UINT8 Input = (UINT8)(Byte * 8 + (Bit & 7));

  // The input is disabled while it is reconfigured.
  UINT8 Enable = 0;
  EFI_STATUS Status = GpiEnableReadByte (Byte, &Enable);
  if (EFI_ERROR (Status)) {
    return Status;
  }
  Enable &= (UINT8)~Mask;
  Status = GpiEnableWriteByte (Byte, &Enable);
  if (EFI_ERROR (Status)) {
    return Status;
  }

  if (Type == 3 || Type > 7) {
    return EFI_INVALID_PARAMETER;
  }
  Status = WriteWindowWord (GpiTypeRegister, (UINT16)((Type << 8) | Input));
  if (EFI_ERROR (Status)) {
    return Status;
  }
  if (Mode > 3) {
    return EFI_INVALID_PARAMETER;
  }
  Status = WriteWindowWord (GpiModeRegister, (UINT16)((Mode << 8) | Input));
  if (EFI_ERROR (Status)) {
    return Status;
  }
  // Type 0 leaves the input disabled.
  if (Type == 0) {
    return EFI_SUCCESS;
  }

  Status = GpiEnableReadByte (Byte, &Enable);
  if (EFI_ERROR (Status)) {
    return Status;
  }
  Enable |= Mask;
  return GpiEnableWriteByte (Byte, &Enable);
}

EFI_STATUS EFIAPI BitFieldRead (IN CONST TVX_FN0_BIT_FIELD_PPI *This, IN UINT32 Base, IN UINT32 StartBit, IN UINT32 EndBit,
                                IN OUT VOID *Buffer) {
  (VOID) This;
  if (Buffer == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  return ReadRegisterBits (Base, StartBit, EndBit, BitFieldReadByte, (UINT8 *)Buffer);
}

EFI_STATUS EFIAPI BitFieldWrite (IN CONST TVX_FN0_BIT_FIELD_PPI *This, IN UINT32 Base, IN UINT32 StartBit, IN UINT32 EndBit,
                                 IN OUT VOID *Buffer) {
  (VOID) This;
  if (Buffer == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  return WriteRegisterBits (Base, StartBit, EndBit, BitFieldReadByte, BitFieldWriteByte, (CONST UINT8 *)Buffer);
}

EFI_STATUS EFIAPI BitFieldSetBit (IN CONST TVX_FN0_BIT_FIELD_PPI *This, IN UINT32 Base, IN UINT32 Bit, IN UINT32 Value) {
  (VOID) This;
  UINT64 Index = (UINT64)Base + (Bit >> 3);
  if (Index > SetBitBank.LastByte) {
    return EFI_INVALID_PARAMETER;
  }
  if (Value == 0) {
    return EFI_SUCCESS;
  }
  if (Value != 1) {
    ASSERT (0);
    return EFI_INVALID_PARAMETER;
  }
  // The read's status is not examined: a failed read leaves 0, and the
  // write that follows reports the failure.
  UINT8 Byte = 0;
  SetBitReadByte ((UINT32)Index, &Byte);
  Byte |= (UINT8)(1u << (Bit & 7));
  return SetBitWriteByte ((UINT32)Index, &Byte);
}

EFI_STATUS EFIAPI ScanChainRead (IN CONST TVX_SCAN_CHAIN_PPI *This, IN UINT32 Base, IN UINT32 StartBit, IN UINT32 EndBit,
                                 OUT VOID *Buffer) {
  (VOID) This;
  if (Buffer == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  return ReadRegisterBits (Base, StartBit, EndBit, ScanChainReadByte, (UINT8 *)Buffer);
}
