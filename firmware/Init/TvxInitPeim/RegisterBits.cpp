// The bit-field engine shared by the GPI, bit-field and scan-chain banks.
#include "Init/TvxInitPeim/RegisterBits.h"

namespace {

// The byte range a field covers. Computed in 64 bits, so that a Base near
// the top of the 32-bit range cannot wrap around to byte 0 of the bank: such
// an index is simply past every bank and the byte routine refuses it.
struct FIELD_BYTES {
  UINT64 First;
  UINT64 Last;
  UINT32 StartShift;  // StartBit AND 7
  UINT32 EndBit;      // EndBit AND 7
};

BOOLEAN FieldBytes (UINT32 Base, UINT32 StartBit, UINT32 EndBit, FIELD_BYTES *Field) {
  Field->First = (UINT64)Base + (StartBit >> 3);
  Field->Last = (UINT64)Base + (EndBit >> 3);
  Field->StartShift = StartBit & 7;
  Field->EndBit = EndBit & 7;
  return (BOOLEAN)(Field->First <= Field->Last && StartBit <= EndBit);
}

// An index the byte routines can be asked about: past 32 bits is past every
// bank, and MAX_UINT32 is past every bank too.
UINT32 ByteIndex (UINT64 Index) {
  return Index > MAX_UINT32 ? MAX_UINT32 : (UINT32)Index;
}

UINT8 LowBitsThrough (UINT32 Bit) {
  return (UINT8)((1u << (Bit + 1)) - 1);
}

}  // namespace

EFI_STATUS ReadRegisterBits (IN UINT32 Base, IN UINT32 StartBit, IN UINT32 EndBit, IN TVX_REGISTER_BYTE_ACCESS ReadByte,
                             OUT UINT8 *Buffer) {
  FIELD_BYTES Field;
  if (!FieldBytes (Base, StartBit, EndBit, &Field)) {
    return EFI_INVALID_PARAMETER;
  }
  for (UINT64 Index = Field.First; Index <= Field.Last; Index++) {
    UINT64 Out = Index - Field.First;
    UINT8 Value = 0;
    EFI_STATUS Status = ReadByte (ByteIndex (Index), &Value);
    if (EFI_ERROR (Status)) {
      return Status;
    }
    if (Index == Field.Last) {
      Value &= LowBitsThrough (Field.EndBit);
    }
    // The byte moves up by 8 - s: its high part is output byte k, its low
    // part completes output byte k - 1.
    UINT16 Shifted = (UINT16)((UINT16)Value << (8 - Field.StartShift));
    if (Index > Field.First) {
      Buffer[Out - 1] |= (UINT8)Shifted;
    }
    Buffer[Out] = (UINT8)(Shifted >> 8);
  }
  return EFI_SUCCESS;
}

EFI_STATUS WriteRegisterBits (IN UINT32 Base, IN UINT32 StartBit, IN UINT32 EndBit, IN TVX_REGISTER_BYTE_ACCESS ReadByte,
                              IN TVX_REGISTER_BYTE_ACCESS WriteByte, IN CONST UINT8 *Buffer) {
  FIELD_BYTES Field;
  if (!FieldBytes (Base, StartBit, EndBit, &Field)) {
    return EFI_INVALID_PARAMETER;
  }
  for (UINT64 Index = Field.First; Index <= Field.Last; Index++) {
    UINT64 In = Index - Field.First;
    // Input byte k with the high bits of byte k - 1 below it, moved up by s.
    UINT16 Pair = (UINT16)(((UINT16)Buffer[In] << 8) | (In > 0 ? Buffer[In - 1] : 0));
    UINT8 New = (UINT8)((UINT32)Pair << Field.StartShift >> 8);
    UINT8 Mask = 0xFF;
    if (Index == Field.First) {
      Mask = (UINT8)(0xFF << Field.StartShift);
    }
    if (Index == Field.Last) {
      Mask &= LowBitsThrough (Field.EndBit);
    }
    New &= Mask;

    UINT8 Old = 0;
    EFI_STATUS Status = ReadByte (ByteIndex (Index), &Old);
    if (EFI_ERROR (Status)) {
      return Status;
    }
    UINT8 Byte = (UINT8)((Old & ~Mask) | New);
    Status = WriteByte (ByteIndex (Index), &Byte);
    if (EFI_ERROR (Status)) {
      return Status;
    }
  }
  return EFI_SUCCESS;
}
