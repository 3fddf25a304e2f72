// CheckDefaultBinary: does a default-configuration image in flash carry
// both its signatures, an NVRAM image ("$NVH") and an EV image ("$EVS")? The
// answer goes to the image's boolean PCD, which the default EV image search
// follows.
#include "Init/TvxInitPeim/NvramCfg.h"
#include "Init/TvxInitPeim/SequenceSteps.h"

#include <Guid/TvxTokenSpaces.h>
#include <Library/DebugLib.h>
#include <Library/PcdLib.h>
#include <TvxPcdTokens.h>

namespace {

// The images whose answer has a PCD.
struct CHECKED_IMAGE_AREA {
  DEFAULT_IMAGE_AREA Area;
  UINTN Token;
};

constexpr CHECKED_IMAGE_AREA mCheckedImageAreas[] = {
    {gDefaultBinaryArea, PcdDefaultBinaryPresent},
    {gUserDefaultsArea, PcdUserDefaultBinaryPresent},
};
// How far an image at any other address is searched.
constexpr UINT32 OtherImageLength = 0x10000;

}  // namespace

VOID CheckDefaultBinary (IN UINT32 Address) {
  DEBUG ((DEBUG_INFO, "%a\n", __func__));
  CONST CHECKED_IMAGE_AREA *Checked = nullptr;
  for (CONST CHECKED_IMAGE_AREA &Candidate : mCheckedImageAreas) {
    if (Candidate.Area.Base == Address) {
      Checked = &Candidate;
    }
  }
  CONST DEFAULT_IMAGE_AREA Searched = {Address, Checked != nullptr ? Checked->Area.Size : OtherImageLength};

  DEFAULT_IMAGE Image;
  BOOLEAN Valid = FindDefaultImage (&Searched, DEFAULT_IMAGE_NVRAM_SIGNATURE, &Image);
  if (Valid) {
    Valid = FindDefaultImage (&Searched, DEFAULT_IMAGE_EV_SIGNATURE, &Image);
  }
  if (Checked != nullptr) {
    PcdSetExBool (&gTvxPlatformTokenSpaceGuid, Checked->Token, Valid);
  }
}
