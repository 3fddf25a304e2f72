// What the EV utilities share: their status codes, the flash area of the
// default EV image and the located EvAccessPpi.
#pragma once

#include <Library/ZtManagementLib.h>
#include <Ppi/EvAccess.h>

// Status-code values of the EV utilities (errors of type
// ZT_SERVICE_ERROR_CODE unless noted).
#define ZT_SC_SCRUB_STARTED         0x800000A5  // progress
#define ZT_SC_SCRUB_ENDED           0x800000A6  // progress
#define ZT_SC_EV_ACCESS_NOT_FOUND   0x8000009F
#define ZT_SC_SCRUB_EV_CREATED      0x800000A7
#define ZT_SC_SCRUB_EV_RESET        0x800000A8
#define ZT_SC_SCRUB_WRITE_FAILED    0x800000AA
#define ZT_SC_GET_EV_BY_NAME_FAILED 0x800000A2
#define ZT_SC_SET_EV_BY_NAME_FAILED 0x800000A3

// "$EVS", little-endian.
#define DEFAULT_EV_IMAGE_SIGNATURE 0x53564524

// The flash area that holds the default EV image, chosen anew on each call.
VOID DefaultEvImageArea (OUT UINTN *Base, OUT UINTN *Length);

// Locates EvAccessPpi; a failure is reported as ZT_SC_EV_ACCESS_NOT_FOUND
// and returned.
EFI_STATUS LocateEvAccessPpi (OUT CONST EV_ACCESS_PPI **EvAccessPpi);

// Reports an error of the EV utilities.
VOID ReportEvUtilError (IN UINT32 Value);
