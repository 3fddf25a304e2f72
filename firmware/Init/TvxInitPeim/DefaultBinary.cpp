// CheckDefaultBinary: does a default-configuration image in flash carry
// both its signatures, an NVRAM image ("$NVH") and an EV image ("$EVS")? The
// answer goes to the image's boolean PCD, which the default EV image search
// follows.
#include "Init/TvxInitPeim/SequenceSteps.h"

#include <Guid/TvxTokenSpaces.h>
#include <Library/DebugLib.h>
#include <Library/PcdLib.h>
#include <Library/ZtEvUtilLib.h>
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

// TRUE when the image holds Signature somewhere in its searched length.
BOOLEAN SignatureInArea (UINT32 Address, UINT32 Length, UINT32 Signature) {
  UINTN Found;
  return FindFlashSignature (Address, Length, Signature, &Found);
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
