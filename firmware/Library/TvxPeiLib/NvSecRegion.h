// The region-descriptor routines behind the named lock and query routines:
// one that programs a region and one that asks whether a region is
// protected. The feature switch and the granularity are parameters, so both
// settings of the build-time switch can be exercised.
#pragma once

#include <Base.h>
#include <Library/DebugLib.h>

// An assertion whose text is given apart from its condition: one granule
// check serves every region, and each region's text names its own PCD.
#define NVSEC_ASSERT(Expression, Text) ASSERT_TEXT (Expression, Text)

// Region indexes and protection bits of a descriptor.
#define NVSEC_REGION_HIDDEN         0
#define NVSEC_REGION_READ_ONLY      2
#define NVSEC_REGION_VARIABLE_STORE 3
#define NVSEC_PROTECT_HIDDEN        0x00400000
#define NVSEC_PROTECT_READ_ONLY     0x00800000
#define NVSEC_PROTECT_MASK          0x00C00000
// The size field (bits 16-21) holds at most this many granules.
#define NVSEC_MAX_GRANULES 0x3F

typedef struct {
  UINT8 Index;             // region index of the descriptor
  UINT32 Offset;           // NVRAM offset of the region's first byte
  UINT32 Size;             // bytes
  CONST CHAR8 *SizeCheck;  // text of the assertion on its granule count
} NVSEC_REGION;

// Prints Caller's name, then (when Enabled) asserts that the ASIC decodes,
// that the NVRAM region is larger than 64 KB, that the set-up is not frozen
// and that Region fits in NVSEC_MAX_GRANULES granules, and writes its
// descriptor with Protection (0 or NVSEC_PROTECT_*) to I/O base + 0xAC. A
// region that does not fit is never written: its size would spill into the
// protection bits.
VOID ProgramRegionNvSec (IN CONST CHAR8 *Caller, IN CONST NVSEC_REGION *Region, IN UINT32 Protection, IN BOOLEAN Enabled);

// Selects region Index with granularity code Granularity (I/O base + 0xAF)
// and returns TRUE when the descriptor read from I/O base + 0xAC carries
// either protection bit.
BOOLEAN IsRegionProtectedNvSec (IN UINT8 Index, IN UINT8 Granularity);
