// CheckDefaultBinary: does a default-configuration image in flash carry
// both its signatures, an NVRAM image ("$NVH") and an EV image ("$EVS")? The
// answer goes to the image's boolean PCD, which the default EV image search
// follows.
#include "Init/TvxInitPeim/SequenceSteps.h"

#include <Guid/TvxTokenSpaces.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/IoLib.h>
#include <Library/PcdLib.h>
#include <TvxPcdTokens.h>

namespace {

constexpr UINT32 NvramImageSignature = 0x48564E24;  // "$NVH"
constexpr UINT32 EvImageSignature = 0x53564524;     // "$EVS"

struct DEFAULT_IMAGE_AREA {
  UINT32 Address;
  UINT32 Length;
  UINTN Token;  // the boolean PCD of the answer; 0 for none
};

constexpr DEFAULT_IMAGE_AREA mDefaultImageAreas[] = {
    {0xFFD40000, 0x50000, PcdDefaultBinaryPresent},
    {0xFFDA0000, 0x10000, PcdUserDefaultBinaryPresent},
};
constexpr UINT32 OtherImageLength = 0x10000;

// Flash is read in blocks of this many positions (plus the three bytes the
// last comparison of a block needs).
constexpr UINT32 SearchBlock = 0x100;

// TRUE when the little-endian UINT32 at some byte position of
// Address..Address + Length - 1 equals Signature. The search ends where
// fewer than four bytes of the area remain, and never past the top of the
// 32-bit address space.
BOOLEAN SignatureInArea (UINT32 Address, UINT32 Length, UINT32 Signature) {
  UINT64 End = (UINT64)Address + Length;
  if (End > 0x100000000ull) {
    End = 0x100000000ull;
  }
  UINT64 Available = End - Address;
  if (Available < sizeof (UINT32)) {
    return FALSE;
  }
  UINT64 Positions = Available - (sizeof (UINT32) - 1);
  UINT8 Bytes[SearchBlock + sizeof (UINT32) - 1];
  for (UINT64 Start = 0; Start < Positions; Start += SearchBlock) {
    UINT32 Count = (UINT32)(Positions - Start < SearchBlock ? Positions - Start : SearchBlock);
    MmioReadBuffer8 ((UINTN)(Address + Start), Count + sizeof (UINT32) - 1, Bytes);
    for (UINT32 Index = 0; Index < Count; Index++) {
      UINT32 Value;
      CopyMem (&Value, &Bytes[Index], sizeof (Value));
      if (Value == Signature) {
        return TRUE;
      }
    }
  }
  return FALSE;
}

}  // namespace

VOID CheckDefaultBinary (IN UINT32 Address) {
  DEBUG ((DEBUG_INFO, "%a\n", __func__));
  CONST DEFAULT_IMAGE_AREA *Area = nullptr;
  for (CONST DEFAULT_IMAGE_AREA &Candidate : mDefaultImageAreas) {
    if (Candidate.Address == Address) {
      Area = &Candidate;
    }
  }
  UINT32 Length = Area != NULL ? Area->Length : OtherImageLength;

  BOOLEAN Valid = SignatureInArea (Address, Length, NvramImageSignature);
  if (Valid) {
    Valid = SignatureInArea (Address, Length, EvImageSignature);
  }
  if (Area != NULL) {
    // The search of the default EV image follows this answer: a set that
    // fails is asserted like every other PCD set.
    EFI_STATUS Status = PcdSetExBool (&gTvxPlatformTokenSpaceGuid, Area->Token, Valid);
    ASSERT_EFI_ERROR (Status);
  }
}
