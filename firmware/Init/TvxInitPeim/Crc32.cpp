// The CRC-32 of IEEE 802.3 (reflected polynomial 0xEDB88320, initial value
// and final XOR 0xFFFFFFFF, as zlib computes it), with a table built on each
// call: the module keeps no data of its own.
#include "Init/TvxInitPeim/NvramCfg.h"

namespace {

constexpr UINT32 Crc32Polynomial = 0x04C11DB7;

UINT32 ReverseBits (UINT32 Value, UINT32 Width) {
  UINT32 Reversed = 0;
  for (UINT32 Bit = 0; Bit < Width; Bit++) {
    Reversed = (Reversed << 1) | ((Value >> Bit) & 1);
  }
  return Reversed;
}

}  // namespace

VOID BuildCrc32Table (OUT UINT32 Table[256]) {
  for (UINT32 Index = 0; Index < 256; Index++) {
    UINT32 Value = ReverseBits (Index, 8) << 24;
    for (UINT32 Shift = 0; Shift < 8; Shift++) {
      Value = (Value & 0x80000000) != 0 ? (Value << 1) ^ Crc32Polynomial : Value << 1;
    }
    Table[Index] = ReverseBits (Value, 32);
  }
}

UINT32 CalculateCrc32 (IN CONST VOID *Data, IN UINTN Length) {
  UINT32 Table[256];
  BuildCrc32Table (Table);
  CONST UINT8 *Bytes = (CONST UINT8 *)Data;
  UINT32 Crc = 0xFFFFFFFF;
  for (UINTN Index = 0; Index < Length; Index++) {
    Crc = Table[(Crc ^ Bytes[Index]) & 0xFF] ^ (Crc >> 8);
  }
  return ~Crc;
}
