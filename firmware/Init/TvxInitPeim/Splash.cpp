// DrawSplashScreen: the header of rows 0-4 on the cleared console (vendor,
// system name, version, copyright, wait line, progress label, addresses),
// and ShowSplashScreen, the user's wish for a splash screen in EV "XJZTUS".
#include "Init/TvxInitPeim/Splash.h"

#include "Init/TvxInitPeim/IpDisplay.h"
#include "Init/TvxInitPeim/SequenceSteps.h"

#include <Guid/TvxTokenSpaces.h>
#include <Library/DebugLib.h>
#include <Library/EarlyVideoLib.h>
#include <Library/PcdLib.h>
#include <Library/PrintLib.h>
#include <TvxPcdTokens.h>

namespace {

// Prints a UTF-16 text (a platform string or one of the header's own) as
// ASCII. The text is an argument, never a format, so a "%" in a platform
// string is shown as it stands; a string the platform does not have prints
// nothing.
VOID PrintUnicodeText (IN UINT8 Attribute, IN CONST CHAR16 *Text) {
  if (Text == nullptr) {
    return;
  }
  CHAR8 Ascii[256];
  AsciiSPrintUnicodeFormat (Ascii, sizeof (Ascii), u"%s", Text);
  EVideoPrint (TRUE, Attribute, "%a", Ascii);
}

}  // namespace

VOID DrawSplashScreen (IN CONST TVX_FN0_NVRAM_PPI *Fn0NvramPpi) {
  PrintUnicodeText (0x07, (CONST CHAR16 *)PcdGetExPtr (&gEfiMdeModulePkgTokenSpaceGuid, PcdFirmwareVendor));
  EVideoPrint (TRUE, 0x07, " ");
  PrintUnicodeText (0x07, (CONST CHAR16 *)PcdGetExPtr (&gTvxSettingsTokenSpaceGuid, PcdTvxSystemName));
  EVideoPrint (TRUE, 0x07, " System BIOS ");
  PrintUnicodeText (0x07, TVX_SPLASH_VERSION);
  EVideoPrint (TRUE, 0, "\n");
  if (PcdGetExBool (&gTvxPlatformTokenSpaceGuid, PcdTvxShowCopyright)) {
    PrintUnicodeText (0, TVX_SPLASH_COPYRIGHT);
    EVideoPrint (TRUE, 0, "\n");
  }
  EVideoPrint (TRUE, 0, "Early system initialization, please wait... ");
  EVideoPrint (TRUE, 0, "\n");
  // The label goes to the screen only; later stages draw the indicator in
  // the cell right after it.
  EVideoPrint (FALSE, 0x07, "Progress: ");
  WriteProgressPosition (ReadCursorPosition ());
  SetEvideoIpAddresses (Fn0NvramPpi);
  WriteCursorPosition (EVIDEO_SCROLL_TOP, 0);
}

BOOLEAN ShowSplashScreen (IN CONST EV_ACCESS_PPI *EvAccessPpi) {
  UINT8 Value = 0;
  UINTN Size = sizeof (Value);
  // EvGet upper-cases the name in place, so it is a buffer of our own.
  CHAR8 Name[] = "XJZTUS";
  EFI_STATUS Status = EvAccessPpi->EvGet (EvAccessPpi, Name, &Size, &Value);
  if (EFI_ERROR (Status)) {
    DEBUG ((DEBUG_ERROR, "%a: Unable to read XJZTUS, status = %r\n", __func__, Status));
  }
  return (BOOLEAN)(Value == 0);
}
