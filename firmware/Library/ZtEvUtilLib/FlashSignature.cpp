// The signature search over a flash area that both the default EV image
// search and the default-binary check make. Flash is read in blocks through
// the memory-mapped window; within a block only the positions that hold the
// signature's first byte are compared whole.
#include <Library/BaseMemoryLib.h>
#include <Library/IoLib.h>
#include <Library/ZtEvUtilLib.h>

namespace {

// Flash is read in blocks of this many positions (plus the three bytes the
// last comparison of a block needs).
constexpr UINT64 SearchBlock = 0x100;

// The little-endian UINT32 at Bytes.
UINT32 Uint32At (CONST UINT8 *Bytes) {
  return (UINT32)Bytes[0] | ((UINT32)Bytes[1] << 8) | ((UINT32)Bytes[2] << 16) | ((UINT32)Bytes[3] << 24);
}

}  // namespace

BOOLEAN EFIAPI FindFlashSignature (IN UINTN Address, IN UINTN Length, IN UINT32 Signature, OUT UINTN *Found) {
  // Never past the top of the 32-bit address space.
  UINT64 End = (UINT64)Address + Length;
  if (End > 0x100000000ull) {
    End = 0x100000000ull;
  }
  UINT64 Available = End > Address ? End - Address : 0;
  if (Available < sizeof (UINT32)) {
    return FALSE;
  }
  UINT64 Positions = Available - (sizeof (UINT32) - 1);
  UINT8 Bytes[SearchBlock + sizeof (UINT32) - 1];
  for (UINT64 Start = 0; Start < Positions; Start += SearchBlock) {
    UINT64 Count = Positions - Start < SearchBlock ? Positions - Start : SearchBlock;
    MmioReadBuffer8 ((UINTN)(Address + Start), (UINTN)(Count + sizeof (UINT32) - 1), Bytes);
    // Positions run from Bytes[0] to Bytes[Count - 1]; each has its three
    // following bytes in the block.
    UINTN Index = 0;
    while (Index < Count) {
      CONST UINT8 *Candidate = (CONST UINT8 *)ScanMem8 (&Bytes[Index], (UINTN)Count - Index, (UINT8)Signature);
      if (Candidate == NULL) {
        break;
      }
      Index = (UINTN)(Candidate - Bytes);
      if (Uint32At (Candidate) == Signature) {
        *Found = (UINTN)(Address + Start + Index);
        return TRUE;
      }
      Index++;
    }
  }
  return FALSE;
}
