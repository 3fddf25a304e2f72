// Hand-off block headers: the generic header and the GUID extension HOB.
#pragma once

#include <Base.h>

#define EFI_HOB_TYPE_HANDOFF           0x0001
#define EFI_HOB_TYPE_MEMORY_ALLOCATION 0x0002
#define EFI_HOB_TYPE_GUID_EXTENSION    0x0004
#define EFI_HOB_TYPE_MEMORY_POOL       0x0007
#define EFI_HOB_TYPE_UNUSED            0xFFFE
#define EFI_HOB_TYPE_END_OF_HOB_LIST   0xFFFF

typedef struct {
  UINT16 HobType;
  UINT16 HobLength;
  UINT32 Reserved;
} EFI_HOB_GENERIC_HEADER;

// A GUID extension HOB: the header and the GUID, then the data.
typedef struct {
  EFI_HOB_GENERIC_HEADER Header;
  EFI_GUID Name;
} EFI_HOB_GUID_TYPE;

static_assert (sizeof (EFI_HOB_GUID_TYPE) == 24, "EFI_HOB_GUID_TYPE must be 24 bytes");
