// The management processor's addresses on the splash header. The processor
// keeps an indicator byte and both addresses (last byte first) in the NVRAM
// byte store; the two lines go right-aligned as one block onto the progress
// row and the row below it, and to the serial port.
#include "Init/TvxInitPeim/IpDisplay.h"

#include <Guid/TvxTokenSpaces.h>
#include <Library/BaseLib.h>
#include <Library/DebugLib.h>
#include <Library/EarlyVideoLib.h>
#include <Library/PcdLib.h>
#include <Library/PrintLib.h>
#include <Library/SerialPortLib.h>
#include <TvxPcdTokens.h>

namespace {

// NVRAM byte store offsets.
constexpr UINT32 IpIndicatorOffset = 0x370;
constexpr UINT32 Ipv4Offset = 0x31;
constexpr UINT32 Ipv6Offset = 0x360;

// What the indicator byte asks for.
enum IP_INDICATOR : UINT8 {
  IpIndicatorIpv4 = 0,
  IpIndicatorIpv6 = 1,
  IpIndicatorBoth = 2,
  IpIndicatorNone = 3,
  IpIndicatorDisabled = 4,
};

constexpr UINT8 LabelAttribute = 0x0F;
// The block is at least this wide, and never wider than a row.
constexpr UINTN NarrowestBlock = 28;
// Columns 20-79 of the progress row belong to the address block.
constexpr UINT8 BlockFirstColumn = 20;

constexpr CONST CHAR16 *Unknown = u"Unknown";
constexpr CONST CHAR16 *Disabled = u"Disabled";
constexpr CONST CHAR16 *QelIpv4Label = u"Qel 4 IPv4: ";
constexpr CONST CHAR16 *QelIpv6Label = u"Qel 4 IPv6: ";
constexpr CONST CHAR16 *BmcIpv4Label = u"BMC IPv4: ";
constexpr CONST CHAR16 *BmcIpv6Label = u"BMC IPv6: ";

// Rows are bytes for the writer: a row past 255 stays out of range instead
// of wrapping round onto the screen.
UINT8 RowArgument (UINTN Row) {
  return (UINT8)(Row > 0xFF ? 0xFF : Row);
}

// One address line: the label in white at StartCol, the address after it.
// Line ends with LineEnd ("\n", or "\n\n" after the last line).
VOID PrintAddressLine (IN BOOLEAN AlsoSerial, IN UINTN Row, IN UINTN StartCol, IN CONST CHAR16 *Label, IN CONST CHAR16 *Address,
                       IN CONST CHAR8 *Format) {
  CHAR8 AsciiLabel[256];
  UINTN LabelLength = AsciiSPrintUnicodeFormat (AsciiLabel, sizeof (AsciiLabel), u"%s", Label);
  EVideoPrintAt (AlsoSerial, LabelAttribute, RowArgument (Row), (UINT8)StartCol, "%a", AsciiLabel);
  UINT8 Attribute = PcdGetEx8 (&gTvxPlatformTokenSpaceGuid, PcdTvxIpAddressAttribute);
  EVideoPrintAt (AlsoSerial, Attribute, RowArgument (Row), (UINT8)(StartCol + LabelLength), Format, Address);
}

}  // namespace

CONST CHAR16 *SelectIpLabel (IN CONST CHAR16 *QelLabel, IN CONST CHAR16 *BmcLabel) {
  return PcdGetExBool (&gTvxPlatformTokenSpaceGuid, PcdTvxUseBmcIpLabels) ? BmcLabel : QelLabel;
}

VOID PrintEvideoIpAddresses (IN BOOLEAN AlsoSerial, IN CONST CHAR16 *Ipv4Text, IN CONST CHAR16 *Ipv6Text) {
  if (Ipv4Text == nullptr || Ipv6Text == nullptr) {
    return;
  }
  UINT16 SavedCursor = ReadCursorPosition ();
  UINTN Row = ReadProgressPosition () / 2 / EVIDEO_COLUMNS;

  // Both lines start in the same column, whichever labels are in use. An
  // address text too long for the row starts the block at column 0 and
  // wraps, instead of starting left of the row.
  UINTN Width = StrLen (QelIpv6Label) + 1 + StrLen (Ipv6Text);
  if (Width < NarrowestBlock) {
    Width = NarrowestBlock;
  }
  if (Width > EVIDEO_COLUMNS) {
    Width = EVIDEO_COLUMNS;
  }
  UINTN StartCol = EVIDEO_COLUMNS - Width;

  BlankEVideoCells (RowArgument (Row), BlockFirstColumn, EVIDEO_COLUMNS - BlockFirstColumn);
  if (PcdGetExBool (&gTvxSettingsTokenSpaceGuid, PcdTvxShowIpv4Address)) {
    CHAR8 LineFeed[] = "\n";
    SerialPortWrite ((UINT8 *)LineFeed, 1);
    PrintAddressLine (AlsoSerial, Row, StartCol, SelectIpLabel (QelIpv4Label, BmcIpv4Label), Ipv4Text, "%s\n");
  }
  Row++;
  BlankEVideoCells (RowArgument (Row), 0, EVIDEO_COLUMNS);
  if (PcdGetExBool (&gTvxSettingsTokenSpaceGuid, PcdTvxShowIpv6Address)) {
    PrintAddressLine (AlsoSerial, Row, StartCol, SelectIpLabel (QelIpv6Label, BmcIpv6Label), Ipv6Text, "%s\n\n");
  }
  RestoreCursorPosition (SavedCursor);
}

VOID SetEvideoIpAddresses (IN CONST TVX_FN0_NVRAM_PPI *Fn0NvramPpi) {
  UINT8 Indicator = 0;
  EFI_STATUS Status = Fn0NvramPpi->Fn0NvramRead (Fn0NvramPpi, IpIndicatorOffset, sizeof (Indicator), &Indicator);
  if (EFI_ERROR (Status)) {
    DEBUG ((DEBUG_ERROR, "%a: Unable to read IP Indicator from NVRAM, %r\n", __func__, Status));
    return;
  }

  BOOLEAN ShowIpv4 = (BOOLEAN)(Indicator == IpIndicatorIpv4 || Indicator == IpIndicatorBoth);
  BOOLEAN ShowIpv6 = (BOOLEAN)(Indicator == IpIndicatorIpv6 || Indicator == IpIndicatorBoth);
  CONST CHAR16 *Ipv4Text = Indicator == IpIndicatorDisabled ? Disabled : Unknown;
  CONST CHAR16 *Ipv6Text = Ipv4Text;

  // At most 15 characters and the NUL, and 25 characters and the NUL.
  CHAR16 Ipv4Buffer[16];
  CHAR16 Ipv6Buffer[40];
  if (ShowIpv4) {
    UINT8 Address[4];
    Status = Fn0NvramPpi->Fn0NvramRead (Fn0NvramPpi, Ipv4Offset, sizeof (Address), Address);
    if (EFI_ERROR (Status)) {
      DEBUG ((DEBUG_ERROR, "%a: Unable to read IPv4 from NVRAM, %r\n", __func__, Status));
    } else {
      UnicodeSPrint (Ipv4Buffer, sizeof (Ipv4Buffer), u"%d.%d.%d.%d", Address[3], Address[2], Address[1], Address[0]);
      Ipv4Text = Ipv4Buffer;
    }
  }
  if (ShowIpv6) {
    UINT8 Address[16];
    Status = Fn0NvramPpi->Fn0NvramRead (Fn0NvramPpi, Ipv6Offset, sizeof (Address), Address);
    if (EFI_ERROR (Status)) {
      DEBUG ((DEBUG_ERROR, "%a: Unable to read IP from NVRAM, %r\n", __func__, Status));
    } else {
      // The first 16 bits, "::", and the last 64 bits.
      UnicodeSPrint (Ipv6Buffer, sizeof (Ipv6Buffer), u"%02x%02x::%02x%02x:%02x%02x:%02x%02x:%02x%02x", Address[15], Address[14],
                     Address[7], Address[6], Address[5], Address[4], Address[3], Address[2], Address[1], Address[0]);
      Ipv6Text = Ipv6Buffer;
    }
  }

  PrintEvideoIpAddresses (TRUE, Ipv4Text, Ipv6Text);
  if (Indicator > IpIndicatorDisabled) {
    DEBUG ((DEBUG_ERROR, "%a: Invalid IP indicator byte\n", __func__));
  }
}
