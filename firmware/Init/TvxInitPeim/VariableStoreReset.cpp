// ResetVariableStore: the UEFI variable store rebuilt from its flash image,
// with a fresh fault-tolerant-write working-block header, and the mark in the
// read-only region that it was.
#include "Init/TvxInitPeim/NvramCfg.h"

#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/IoLib.h>
#include <Library/PcdLib.h>
#include <Library/TvxPeiLib.h>
#include <TvxModulePcds.h>

namespace {

// The variable store's image in flash (PcdFlashNvStorageVariableSize bytes).
constexpr UINT32 VariableStoreImageAddress = 0xFFD10000;
// The flash image is copied through a stack buffer of this size.
constexpr UINT32 CopyChunk = 512;

// gEfiSystemNvDataFvGuid, the signature of a working block.
constexpr EFI_GUID SystemNvDataFvGuid = {0xFFF12B8D, 0x7696, 0x4C8B, {0xA9, 0x85, 0x27, 0x47, 0x07, 0x5B, 0x4F, 0x50}};

// Working-block header: Signature (16 bytes), Crc (UINT32), the state byte
// (bit 0 WorkingBlockValid, bit 1 WorkingBlockInvalid, the rest reserved and
// set), three reserved bytes, WriteQueueSize (UINT64).
constexpr UINT32 HeaderSize = 32;
constexpr UINT32 HeaderCrc = 16;
constexpr UINT32 HeaderState = 20;
constexpr UINT32 HeaderWriteQueueSize = 24;
constexpr UINT8 StateWorkingBlockInvalid = 0xFE;

UINT8 ReadByte (CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi, UINT32 Offset) {
  UINT8 Value = 0;
  EFI_STATUS Status = Fn2NvramPpi->Fn2NvramRead (Fn2NvramPpi, Offset, sizeof (Value), &Value);
  ASSERT_EFI_ERROR (Status);
  return Value;
}

VOID Write (CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi, UINT32 Offset, UINT32 Size, UINT32 Repeat, CONST VOID *Buffer) {
  EFI_STATUS Status = Fn2NvramPpi->Fn2NvramWrite (Fn2NvramPpi, Offset, Size, Repeat, Buffer);
  ASSERT_EFI_ERROR (Status);
}

}  // namespace

VOID BuildFtwWorkingBlockHeader (OUT UINT8 Header[32]) {
  SetMem (Header, HeaderSize, 0xFF);
  CopyMem (Header, &SystemNvDataFvGuid, sizeof (SystemNvDataFvGuid));
  UINT64 QueueSize = FixedPcdGet32 (PcdFlashNvStorageFtwWorkingSize) - HeaderSize;
  for (UINT32 Index = 0; Index < sizeof (QueueSize); Index++) {
    Header[HeaderWriteQueueSize + Index] = (UINT8)(QueueSize >> (8 * Index));
  }
  // The CRC covers the header with its CRC, state and reserved bytes all set.
  UINT32 Crc = CalculateCrc32 (Header, HeaderSize);
  for (UINT32 Index = 0; Index < sizeof (Crc); Index++) {
    Header[HeaderCrc + Index] = (UINT8)(Crc >> (8 * Index));
  }
  Header[HeaderState] = StateWorkingBlockInvalid;
}

VOID ResetVariableStore (IN CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi) {
  ASSERT (!IsVariableStoreRegionLockedNvSec ());
  UINT8 Request = ReadByte (Fn2NvramPpi, NVRAM_REQUEST_OFFSET);
  UINT8 PhysicalPresence = ReadByte (Fn2NvramPpi, PatchPcdGet32 (PcdReadOnlyNvramOffset) + READ_ONLY_PHYSICAL_PRESENCE);
  // With secure boot set up, only an operator who is present and asked for
  // the rebuild gets it.
  if (SecSignatureValid (Fn2NvramPpi) && ((Request & NVRAM_REQUEST_RESET_REBUILD) == 0 || PhysicalPresence == 0)) {
    return;
  }

  CONST UINT32 Store = FixedPcdGet32 (PcdNvramVariableStoreRegionOffset);
  CONST UINT32 VariableSize = FixedPcdGet32 (PcdFlashNvStorageVariableSize);
  CONST UINT32 RegionSize =
      VariableSize + FixedPcdGet32 (PcdFlashNvStorageFtwWorkingSize) + FixedPcdGet32 (PcdFlashNvStorageFtwSpareSize);
  CONST UINT8 Erased = 0xFF;
  Write (Fn2NvramPpi, Store, 1, RegionSize, &Erased);

  UINT8 Chunk[CopyChunk];
  for (UINT32 Done = 0; Done < VariableSize; Done += CopyChunk) {
    UINT32 Length = VariableSize - Done < CopyChunk ? VariableSize - Done : CopyChunk;
    MmioReadBuffer8 (VariableStoreImageAddress + Done, Length, Chunk);
    Write (Fn2NvramPpi, Store + Done, Length, 1, Chunk);
  }

  UINT8 Header[HeaderSize];
  BuildFtwWorkingBlockHeader (Header);
  Write (Fn2NvramPpi, FixedPcdGet32 (PcdNvramFtwWorkingOffset), HeaderSize, 1, Header);

  MarkVariableStoreReset (Fn2NvramPpi);
}

VOID MarkVariableStoreReset (IN CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi) {
  if (FixedPcdGetBool (PcdNvSecEnable)) {
    UnlockReadOnlyRegionNvSec ();
  }
  CONST UINT8 Reset = 1;
  Write (Fn2NvramPpi, PatchPcdGet32 (PcdReadOnlyNvramOffset) + READ_ONLY_VARIABLE_STORE_RESET, 1, 1, &Reset);
  if (FixedPcdGetBool (PcdNvSecEnable)) {
    LockReadOnlyRegionNvSec ();
  }
}
