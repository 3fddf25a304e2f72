// Walking the EV store's record list: the area's bounds, the size of a
// record, the step to the next one and the search by name.
//
// The list is shared with the management processor and survives power
// loss, so a length or size byte may be anything. A record only counts when
// it lies wholly between the area's top and L + 2; the first one that does
// not ends the list. Locations only ever go down, so the walk ends.
#include "Init/TvxInitPeim/EvStore.h"

#include <Library/BaseLib.h>
#include <Library/PcdLib.h>
#include <TvxModulePcds.h>

namespace {

// The lowest location a record's bottom byte may take.
UINTN LowestRecordByte (UINTN Lower) {
  return Lower + 2;
}

// Size of the record at Location whose length byte is Length, with the size
// of its value in *DataSize; 0 when the record would reach below the area.
// The size bytes are read only when they lie inside the area.
UINTN RecordShape (CONST TVX_FN0_NVRAM_PPI *Ppi, UINTN Location, UINT8 Length, UINTN Lower, UINTN *DataSize) {
  if (Length == 0x00 || Length == 0xFF) {
    return 0;
  }
  // Name and both size bytes: Length + 3 bytes from Location down.
  if (Location < LowestRecordByte (Lower) + Length + 2) {
    return 0;
  }
  UINT8 SizeBytes[2] = {0, 0};
  if (EFI_ERROR (Ppi->Fn0NvramRead (Ppi, (UINT32)(Location - Length - 2), sizeof (SizeBytes), SizeBytes))) {
    return 0;
  }
  // The lower address holds the high byte.
  UINTN Size = (UINTN)SizeBytes[0] << 8 | SizeBytes[1];
  UINTN RecordSize = Length + 3 + Size;
  if (Location < LowestRecordByte (Lower) + RecordSize - 1) {
    return 0;
  }
  *DataSize = Size;
  return RecordSize;
}

// TRUE when the Length name bytes below Location equal Name.
BOOLEAN NameMatches (CONST TVX_FN0_NVRAM_PPI *Ppi, UINTN Location, CONST CHAR8 *Name, UINTN Length) {
  for (UINTN Index = 0; Index < Length; Index++) {
    UINT8 Byte = 0;
    (VOID) EvReadByte (Ppi, Location - 1 - Index, &Byte);
    if (Byte != (UINT8)Name[Index]) {
      return FALSE;
    }
  }
  return TRUE;
}

}  // namespace

EFI_STATUS EvReadByte (IN CONST TVX_FN0_NVRAM_PPI *Ppi, IN UINTN Offset, OUT UINT8 *Byte) {
  return Ppi->Fn0NvramRead (Ppi, (UINT32)Offset, 1, Byte);
}

EFI_STATUS EvWriteByte (IN CONST TVX_FN0_NVRAM_PPI *Ppi, IN UINTN Offset, IN UINT8 Byte) {
  return Ppi->Fn0NvramWrite (Ppi, (UINT32)Offset, 1, &Byte);
}

UINTN EvAreaLowerBound (IN CONST TVX_FN0_NVRAM_PPI *Ppi) {
  UINT32 AreaSize = 0;
  if (EFI_ERROR (Ppi->Fn0NvramRead (Ppi, EV_AREA_SIZE_OFFSET, sizeof (AreaSize), &AreaSize))) {
    return 0;
  }
  // Outside these limits the bound would leave the EV area (down to offset 0
  // for a size word of 0x10000); the store is then unavailable.
  if (AreaSize < EV_MIN_AREA_SIZE || AreaSize > PatchPcdGet32 (PcdEvNvramSize)) {
    return 0;
  }
  return PatchPcdGet32 (PcdEvNvramOffset) - AreaSize + PatchPcdGet32 (PcdEvNvramSize);
}

UINTN EvRecordSize (IN CONST TVX_FN0_NVRAM_PPI *Ppi, IN UINTN *Location) {
  UINTN Lower = EvAreaLowerBound (Ppi);
  if (Lower == 0 || *Location > EV_AREA_TOP) {
    return 0;
  }
  UINT8 Length = 0;
  if (EFI_ERROR (EvReadByte (Ppi, *Location, &Length))) {
    return 0;
  }
  UINTN DataSize = 0;
  return RecordShape (Ppi, *Location, Length, Lower, &DataSize);
}

EFI_STATUS EvNext (IN CONST TVX_FN0_NVRAM_PPI *Ppi, IN OUT UINTN *Location) {
  UINTN RecordSize = EvRecordSize (Ppi, Location);
  if (RecordSize == 0) {
    return EFI_NOT_FOUND;
  }
  *Location -= RecordSize;
  return EFI_SUCCESS;
}

EFI_STATUS EvFind (IN CONST TVX_FN0_NVRAM_PPI *Ppi, IN CONST CHAR8 *Name, OUT UINTN *Location, OUT UINTN *DataTop,
                   OUT UINTN *DataSize) {
  UINTN NameLength = AsciiStrLen (Name);
  *Location = 0;
  *DataTop = 0;
  *DataSize = 0;
  UINTN Lower = EvAreaLowerBound (Ppi);
  if (Lower == 0) {
    return EFI_NOT_READY;
  }

  UINTN Position = EV_AREA_TOP;
  while (Position > LowestRecordByte (Lower)) {
    UINT8 Length = 0;
    (VOID) EvReadByte (Ppi, Position, &Length);
    UINTN Size = 0;
    UINTN RecordSize = RecordShape (Ppi, Position, Length, Lower, &Size);
    if (RecordSize == 0) {
      break;
    }
    if (Length == NameLength && NameMatches (Ppi, Position, Name, NameLength)) {
      *Location = Position;
      *DataSize = Size;
      *DataTop = Position - Length - 3;
      return EFI_SUCCESS;
    }
    Position -= RecordSize;
  }
  *Location = Position;
  return EFI_NOT_FOUND;
}

EFI_STATUS EvRecordName (IN CONST TVX_FN0_NVRAM_PPI *Ppi, IN UINTN Location, OUT CHAR8 *Name) {
  Name[0] = '\0';
  UINTN Lower = EvAreaLowerBound (Ppi);
  UINT8 Length = 0;
  UINTN Size = 0;
  if (Lower == 0 || Location > EV_AREA_TOP || Location <= LowestRecordByte (Lower) ||
      EFI_ERROR (EvReadByte (Ppi, Location, &Length)) || RecordShape (Ppi, Location, Length, Lower, &Size) == 0) {
    return EFI_NOT_FOUND;
  }
  for (UINTN Index = 0; Index < Length; Index++) {
    UINT8 Byte = 0;
    EFI_STATUS Status = EvReadByte (Ppi, Location - 1 - Index, &Byte);
    if (EFI_ERROR (Status)) {
      Name[0] = '\0';
      return Status;
    }
    Name[Index] = (CHAR8)Byte;
  }
  Name[Length] = '\0';
  return EFI_SUCCESS;
}
