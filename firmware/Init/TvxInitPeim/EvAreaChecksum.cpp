// CheckSumEnvVars: the whole-configuration test of the EV area, its 16-bit
// checksum word against the bytes it covers, read through the linear window.
#include "Init/TvxInitPeim/NvramCfg.h"

#include <Library/DebugLib.h>
#include <Library/PcdLib.h>
#include <TvxModulePcds.h>

namespace {

constexpr UINT32 MinimumAreaSize = 0x10;
// The area is summed in chunks: the sum does not depend on the order in
// which its bytes are added.
constexpr UINT32 ChunkSize = 256;

UINT32 ReadUint32 (CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi, UINT32 Offset) {
  UINT8 Bytes[4] = {};
  EFI_STATUS Status = Fn2NvramPpi->Fn2NvramRead (Fn2NvramPpi, Offset, sizeof (Bytes), Bytes);
  ASSERT_EFI_ERROR (Status);
  return Bytes[0] | (Bytes[1] << 8) | (Bytes[2] << 16) | ((UINT32)Bytes[3] << 24);
}

}  // namespace

UINT16 CheckSumEnvVars (IN CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi) {
  DEBUG ((DEBUG_INFO, "%a\n", __func__));
  UINT32 AreaSize = ReadUint32 (Fn2NvramPpi, NVRAM_EV_AREA_SIZE_FIELD);
  UINT32 EvOffset = PatchPcdGet32 (PcdEvNvramOffset);
  UINT32 EvSize = PatchPcdGet32 (PcdEvNvramSize);
  if (AreaSize < MinimumAreaSize || AreaSize > EvSize) {
    return 0xFFFF;
  }

  // The AreaSize - 2 bytes below the area's top, everything above the
  // checksum word of a full-sized area; offsets are 16-bit, as the area
  // lies in the first 64 KB.
  UINT16 Sum = 0;
  UINT32 Remaining = AreaSize - 2;
  UINT32 Top = (EvOffset + EvSize - 1) & 0xFFFF;
  UINT8 Chunk[ChunkSize];
  while (Remaining != 0) {
    UINT32 Length = Remaining < ChunkSize ? Remaining : ChunkSize;
    UINT32 Bottom = (Top - Length + 1) & 0xFFFF;
    if (Bottom > Top) {
      // The chunk would wrap below offset 0: take only the part above it.
      Length = Top + 1;
      Bottom = 0;
    }
    EFI_STATUS Status = Fn2NvramPpi->Fn2NvramRead (Fn2NvramPpi, Bottom, Length, Chunk);
    ASSERT_EFI_ERROR (Status);
    // A walk of the chunk by pointer: the fuzz build traces every integer
    // comparison, and an index against its bound, once a byte, tells the
    // fuzzer nothing (the sum's own test, in the caller, stays traced).
    for (CONST UINT8 *Byte = Chunk; Byte != Chunk + Length; Byte++) {
      Sum = (UINT16)(Sum + *Byte);
    }
    Remaining -= Length;
    Top = (Bottom - 1) & 0xFFFF;
  }

  UINT8 Word[2] = {};
  EFI_STATUS Status = Fn2NvramPpi->Fn2NvramRead (Fn2NvramPpi, EvOffset, sizeof (Word), Word);
  ASSERT_EFI_ERROR (Status);
  return (UINT16)((Word[0] | (Word[1] << 8)) + Sum);
}
