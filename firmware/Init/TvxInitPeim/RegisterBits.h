// Bit fields that span consecutive byte registers of a bank. The bank gives
// its byte routines (which map a byte index to its register and refuse
// indexes outside the bank); these routines do the shifting and masking.
#pragma once

#include <Base.h>

// Reads or writes one byte of a bank: Index is the byte index in the bank,
// Byte receives (or holds) the value. EFI_INVALID_PARAMETER for an index
// outside the bank.
typedef EFI_STATUS (*TVX_REGISTER_BYTE_ACCESS) (IN UINT32 Index, IN OUT UINT8 *Byte);

// Reads bits StartBit..EndBit (inclusive, counted from bit 0 of byte Base)
// into Buffer, shifted down to bit 0: (EndBit >> 3) - (StartBit >> 3) + 1
// bytes, least significant first. Stops at the first failing byte read and
// returns its status; bytes stored before stay stored.
EFI_STATUS ReadRegisterBits (IN UINT32 Base, IN UINT32 StartBit, IN UINT32 EndBit, IN TVX_REGISTER_BYTE_ACCESS ReadByte,
                             OUT UINT8 *Buffer);

// Writes the field held in Buffer (same layout) into bits StartBit..EndBit,
// one read-modify-write per byte, keeping every other bit of the first and
// last byte. Stops at the first failing access; bytes written before stay
// written.
EFI_STATUS WriteRegisterBits (IN UINT32 Base, IN UINT32 StartBit, IN UINT32 EndBit, IN TVX_REGISTER_BYTE_ACCESS ReadByte,
                              IN TVX_REGISTER_BYTE_ACCESS WriteByte, IN CONST UINT8 *Buffer);
