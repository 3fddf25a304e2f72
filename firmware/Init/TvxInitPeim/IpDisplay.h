// The management processor's IPv4 and IPv6 addresses on the splash header:
// the right-hand end of the progress row and of the row below it.
#pragma once

#include <Ppi/TvxFn0Nvram.h>

// Reads the IP indicator and the addresses from the NVRAM byte store and
// draws them (also on the serial port); an unreadable indicator draws
// nothing, an unreadable address shows "Unknown".
VOID SetEvideoIpAddresses (IN CONST TVX_FN0_NVRAM_PPI *Fn0NvramPpi);
// Draws the two address lines right-aligned as one block, each when its
// setting says so, and restores the cursor word; does nothing when either
// text is null. Blanks columns 20-79 of the progress row and the whole row
// below it first.
VOID PrintEvideoIpAddresses (IN BOOLEAN AlsoSerial, IN CONST CHAR16 *Ipv4Text, IN CONST CHAR16 *Ipv6Text);
// BmcLabel when the platform asks for the "BMC" labels, else QelLabel.
CONST CHAR16 *SelectIpLabel (IN CONST CHAR16 *QelLabel, IN CONST CHAR16 *BmcLabel);
