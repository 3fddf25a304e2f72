// Deleting an EV record with in-place compaction: everything below the
// record moves up by its size, so the list stays without gaps and there is
// no separate garbage collection.
#include "Init/TvxInitPeim/EvStore.h"

#include <Library/DebugLib.h>

namespace {

// Stored names are upper case, so this one never matches and its search
// ends at the end of the list.
constexpr CHAR8 EndOfListProbe[] = "zyxwvu";

}  // namespace

EFI_STATUS EvDelete (IN CONST TVX_FN0_NVRAM_PPI *Ppi, IN UINTN *Location) {
  UINTN RecordSize = EvRecordSize (Ppi, Location);
  if (RecordSize == 0) {
    return EFI_NOT_FOUND;
  }

  UINTN End = 0;
  UINTN DataTop = 0;
  UINTN DataSize = 0;
  EFI_STATUS Status = EvFind (Ppi, EndOfListProbe, &End, &DataTop, &DataSize);
  if (Status != EFI_NOT_FOUND) {
    if (DebugAssertEnabled ()) {
      DebugAssert (__FILE__, __LINE__, "Status == ((RETURN_STATUS)(0x80000000 | (14)))");
    }
    // Without the end of the list the compaction would move the wrong bytes.
    return EFI_DEVICE_ERROR;
  }
  DEBUG ((DEBUG_INFO, "Deleting an EV at %d!\n", (UINT32)*Location));

  // The bytes from the end of the list up to the record move up by its size,
  // top first, so that none is overwritten before it is read. Nothing below
  // the end of the list is read: the bytes freed there are zeroed below.
  UINTN Moved = *Location - RecordSize > End ? *Location - RecordSize - End : 0;
  for (UINTN Index = 0; Index < Moved; Index++) {
    UINT8 Byte = 0;
    Status = EvReadByte (Ppi, *Location - RecordSize - Index, &Byte);
    if (EFI_ERROR (Status)) {
      return Status;
    }
    Status = EvWriteByte (Ppi, *Location - Index, Byte);
    if (EFI_ERROR (Status)) {
      return Status;
    }
  }

  // The freed bytes at the bottom, and the old end byte, become 0.
  for (UINTN Index = 0; Index <= RecordSize; Index++) {
    Status = EvWriteByte (Ppi, End + Index, 0x00);
    if (EFI_ERROR (Status)) {
      return Status;
    }
  }
  return Status;
}
