// ScrubEvValues: the EV store against the default EV image in flash. EVs
// the image names but the store lacks are created with their default, and
// EVs of 1024 bytes or more are reset to it, after which the whole image is
// checked again. Everything else stays as it is.
//
// The image lies in flash, is read through the memory-mapped window and is
// trusted no further than its area: an entry that would run past the area
// ends the image, and entries the scrub cannot handle (names of more than
// 15 characters, defaults of 1024 bytes or more, which would make it start
// over without end) are passed over.
#include "Library/ZtEvUtilLib/ZtEvUtilInternal.h"

#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/IoLib.h>
#include <Library/ZtEvUtilLib.h>

namespace {

constexpr UINTN NameBufferSize = 16;    // names of up to 15 characters
constexpr UINTN OverlongValue = 0x400;  // a stored value this long is reset

// One entry of the image: length byte, name, UINT16 size, value.
typedef struct {
  CHAR8 Name[NameBufferSize];
  UINTN NameLength;
  UINTN ValueAddress;
  UINTN ValueSize;
  UINTN Next;  // address of the following entry
} IMAGE_ENTRY;

UINT16 ReadUint16 (UINTN Address) {
  UINT8 Bytes[2];
  MmioReadBuffer8 (Address, sizeof (Bytes), Bytes);
  return (UINT16)(Bytes[0] | Bytes[1] << 8);
}

// Reads the entry at Address. FALSE when it would run past End.
BOOLEAN ReadEntry (UINTN Address, UINTN End, IMAGE_ENTRY *Entry) {
  if (Address >= End) {
    return FALSE;
  }
  Entry->NameLength = MmioRead8 (Address);
  if (End - Address < 1 + Entry->NameLength + 2) {
    return FALSE;
  }
  Entry->ValueSize = ReadUint16 (Address + 1 + Entry->NameLength);
  Entry->ValueAddress = Address + 1 + Entry->NameLength + 2;
  if (End - Entry->ValueAddress < Entry->ValueSize) {
    return FALSE;
  }
  Entry->Next = Entry->ValueAddress + Entry->ValueSize;
  ZeroMem (Entry->Name, sizeof (Entry->Name));
  if (Entry->NameLength < NameBufferSize) {
    MmioReadBuffer8 (Address + 1, Entry->NameLength, (UINT8 *)Entry->Name);
  }
  return TRUE;
}

// Writes the entry's default value; a failure is reported and asserted, the
// report first for a created EV and the assertion first for a reset one.
// TRUE when it was written.
BOOLEAN WriteDefault (CONST EV_ACCESS_PPI *EvAccessPpi, IMAGE_ENTRY *Entry, BOOLEAN AssertFirst) {
  UINT8 Value[OverlongValue];
  MmioReadBuffer8 (Entry->ValueAddress, Entry->ValueSize, Value);
  UINTN Size = Entry->ValueSize;
  EFI_STATUS Status = EvAccessPpi->EvSet (EvAccessPpi, Entry->Name, &Size, Value);
  if (EFI_ERROR (Status)) {
    if (AssertFirst) {
      ASSERT_EFI_ERROR (Status);
    }
    ReportEvUtilError (ZT_SC_SCRUB_WRITE_FAILED);
    if (!AssertFirst) {
      ASSERT_EFI_ERROR (Status);
    }
    return FALSE;
  }
  return TRUE;
}

// One pass over the image. TRUE when an overlong EV was reset, so that the
// image must be checked again from its first entry.
BOOLEAN ScrubPass (CONST EV_ACCESS_PPI *EvAccessPpi, UINTN Image, UINTN End) {
  if (End - Image < 6) {
    DEBUG ((DEBUG_ERROR, "%a: the default EV image runs past its flash area\n", "ScrubEvValues"));
    return FALSE;
  }
  UINTN Count = ReadUint16 (Image + 4);
  UINTN Address = Image + 6;
  for (UINTN Index = 0; Index < Count; Index++) {
    IMAGE_ENTRY Entry;
    if (!ReadEntry (Address, End, &Entry)) {
      DEBUG ((DEBUG_ERROR, "%a: the default EV image runs past its flash area\n", "ScrubEvValues"));
      return FALSE;
    }
    Address = Entry.Next;
    if (Entry.NameLength >= NameBufferSize || Entry.ValueSize >= OverlongValue) {
      DEBUG ((DEBUG_ERROR, "%a: default EV %d of the image is not usable, skipped\n", "ScrubEvValues", (UINT32)Index));
      continue;
    }

    UINTN StoredSize = 0;
    EFI_STATUS Status = EvAccessPpi->EvGet (EvAccessPpi, Entry.Name, &StoredSize, nullptr);
    if (Status == EFI_NOT_FOUND) {
      DEBUG ((DEBUG_ERROR, "ScrubEvValues() did not find EV %a\n", Entry.Name));
      ReportEvUtilError (ZT_SC_SCRUB_EV_CREATED);
      (VOID) WriteDefault (EvAccessPpi, &Entry, FALSE);
    } else if (StoredSize >= OverlongValue) {
      ReportEvUtilError (ZT_SC_SCRUB_EV_RESET);
      // A reset that failed leaves the EV as it was; checking again would
      // only find it again.
      if (WriteDefault (EvAccessPpi, &Entry, TRUE)) {
        return TRUE;
      }
    }
  }
  return FALSE;
}

}  // namespace

EFI_STATUS EFIAPI ScrubEvValues (VOID) {
  ReportServiceStatusCode (EFI_PROGRESS_CODE, ZT_SC_SCRUB_STARTED, 0, 0, 0, 0);
  CONST EV_ACCESS_PPI *EvAccessPpi = nullptr;
  EFI_STATUS Status = LocateEvAccessPpi (&EvAccessPpi);
  if (EFI_ERROR (Status)) {
    ASSERT_EFI_ERROR (Status);
    return EFI_NOT_READY;
  }

  BOOLEAN Again = TRUE;
  while (Again) {
    UINTN Image = 0;
    Status = FindDefaultEvImage (DEFAULT_EV_IMAGE_SIGNATURE, &Image);
    if (EFI_ERROR (Status)) {
      ASSERT_EFI_ERROR (Status);
      return Status;
    }
    UINTN Base;
    UINTN Length;
    DefaultEvImageArea (&Base, &Length);
    Again = ScrubPass (EvAccessPpi, Image, Base + Length);
  }

  ReportServiceStatusCode (EFI_PROGRESS_CODE, ZT_SC_SCRUB_ENDED, 0, 0, 0, 0);
  return EFI_SUCCESS;
}
