// CMOS ports and the lower-bank access the library's loops use, which keeps
// the NMI mask (index bit 7) set while they run.
#pragma once

#include <Base.h>

#define CMOS_LOWER_INDEX_PORT 0x70
#define CMOS_LOWER_DATA_PORT  0x71
#define CMOS_UPPER_INDEX_PORT 0x72
#define CMOS_UPPER_DATA_PORT  0x73
#define CMOS_NMI_MASK         0x80

#define CMOS_CHECKSUM_FIRST 0x10
#define CMOS_CHECKSUM_LAST  0x2D
#define CMOS_CHECKSUM_HIGH  0x2E
#define CMOS_CHECKSUM_LOW   0x2F

// Lower-bank byte Index (0x00-0x7F), selected with the NMI mask set.
UINT8 CmosLowerRead (IN UINT8 Index);
VOID CmosLowerWrite (IN UINT8 Index, IN UINT8 Value);
