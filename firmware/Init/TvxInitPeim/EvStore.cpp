// EvAccessPpi: environment variables kept in the NVRAM's EV area, read,
// written and deleted by name. Every access after the busy-flag check is
// bracketed by the claim handshake with the management processor; a
// changed value always moves its EV to the bottom of the list, an unchanged
// size keeps its place.
#include "Init/TvxInitPeim/EvStore.h"

#include "Init/TvxInitPeim/NvramServices.h"

#include <Library/BaseLib.h>
#include <Library/DebugLib.h>
#include <Library/PcdLib.h>
#include <TvxModulePcds.h>

extern CONST EV_ACCESS_PPI gTvxEvAccessPpi = {EvGet, EvSet, ZtEvWrite};

namespace {

// A name the store can hold: 1 to 254 characters. The length byte keeps
// only N AND 0xFF, and lengths of 0x00 and 0xFF end the list, so any other
// name would break the list or never be found again. The scan stops past
// the limit.
BOOLEAN NameFits (CONST CHAR8 *Name) {
  UINTN Length = 0;
  while (Length <= EV_MAX_NAME && Name[Length] != '\0') {
    Length++;
  }
  return (BOOLEAN)(Length != 0 && Length <= EV_MAX_NAME);
}

// Arguments of a write: a name the store can hold, a value of at most the
// area's size, and data behind any nonzero size.
BOOLEAN WriteArgumentsValid (CONST CHAR8 *Name, CONST UINTN *DataSize, CONST VOID *Data) {
  return (BOOLEAN)(Name != nullptr && DataSize != nullptr && NameFits (Name) && *DataSize <= PatchPcdGet32 (PcdEvNvramSize) &&
                   (*DataSize == 0 || Data != nullptr));
}

// The busy flag of NVRAM byte 2; a failed read leaves Flags 0.
EFI_STATUS ReadStoreFlags (CONST TVX_FN0_NVRAM_PPI *Ppi, UINT8 *Flags) {
  *Flags = 0;
  return EvReadByte (Ppi, EV_STORE_FLAGS_OFFSET, Flags);
}

// TRUE when a record of NameLength and Size fits with its top at Location:
// its lowest byte must not lie below L + 2.
BOOLEAN RecordFits (CONST TVX_FN0_NVRAM_PPI *Ppi, UINTN Location, UINTN NameLength, UINTN Size) {
  UINTN Lower = EvAreaLowerBound (Ppi);
  if (Lower == 0) {
    return FALSE;
  }
  return (BOOLEAN)(Location >= Lower + 1 + NameLength + 3 + Size);
}

// A record write at Location followed by the checksum; the failure of the
// record write is EFI_DEVICE_ERROR.
EFI_STATUS WriteAndSeal (CONST TVX_FN0_NVRAM_PPI *Ppi, CONST CHAR8 *Name, UINTN Location, UINTN Size, CONST VOID *Data) {
  if (EFI_ERROR (EvWriteRecord (Ppi, Name, Location, Size, Data))) {
    DEBUG ((DEBUG_ERROR, "Write EV at location specified by EVLocation.\n"));
    return EFI_DEVICE_ERROR;
  }
  EvUpdateChecksum (Ppi);
  return EFI_SUCCESS;
}

// The write itself, between claim and release.
EFI_STATUS WriteClaimed (CONST TVX_FN0_NVRAM_PPI *Ppi, CHAR8 *Name, UINTN Size, CONST VOID *Data) {
  UINTN NameLength = AsciiStrLen (Name);
  UINTN Location = 0;
  UINTN DataTop = 0;
  UINTN OldSize = 0;
  EFI_STATUS Status = EvFind (Ppi, Name, &Location, &DataTop, &OldSize);
  if (Status != EFI_SUCCESS && Status != EFI_NOT_FOUND) {
    DEBUG ((DEBUG_ERROR, "ZtEvWrite: There was a hardware problem.\n"));
    return EFI_DEVICE_ERROR;
  }

  if (Status == EFI_NOT_FOUND) {
    if (Size == 0) {
      return EFI_SUCCESS;  // nothing to delete
    }
    if (!RecordFits (Ppi, Location, NameLength, Size)) {
      return EFI_OUT_OF_RESOURCES;
    }
    return WriteAndSeal (Ppi, Name, Location, Size, Data);
  }

  // A size of 0 deletes, also an EV whose stored value is empty: only a
  // nonzero size that matches is rewritten in place.
  if ((Size != 0) && (Size == OldSize)) {
    if (!RecordFits (Ppi, Location, NameLength, Size)) {
      return EFI_OUT_OF_RESOURCES;
    }
    return WriteAndSeal (Ppi, Name, Location, Size, Data);
  }

  Status = EvDelete (Ppi, &Location);
  if (EFI_ERROR (Status)) {
    DEBUG ((DEBUG_ERROR, "Delete EV failed.\n"));
    return EFI_DEVICE_ERROR;
  }
  if (Size == 0) {
    DEBUG_CODE_BEGIN ();
    EFI_STATUS DebugCodeStatus = EvFind (Ppi, Name, &Location, &DataTop, &OldSize);
    if (DebugAssertEnabled () && DebugCodeStatus != EFI_NOT_FOUND) {
      DebugAssert (__FILE__, __LINE__, "DebugCodeStatus == ((RETURN_STATUS)(0x80000000 | (14)))");
    }
    DEBUG_CODE_END ();
    EvUpdateChecksum (Ppi);
    return Status;
  }

  // The old record is gone; the new one goes to the new end of the list.
  if (EvFind (Ppi, Name, &Location, &DataTop, &OldSize) != EFI_NOT_FOUND) {
    return EFI_DEVICE_ERROR;
  }
  if (!RecordFits (Ppi, Location, NameLength, Size)) {
    EvUpdateChecksum (Ppi);
    return EFI_OUT_OF_RESOURCES;
  }
  return WriteAndSeal (Ppi, Name, Location, Size, Data);
}

}  // namespace

UINTN EvUpperCase (IN OUT CHAR8 *Name) {
  for (; *Name != '\0'; Name++) {
    if (*Name >= 'a' && *Name <= 'z') {
      *Name = (CHAR8)(*Name - 0x20);
    }
  }
  return 0;
}

VOID ReverseBuffer (IN UINTN Size, IN OUT UINT8 *Buffer) {
  if (Size == 0) {
    DEBUG ((DEBUG_INFO, "%a: Buffer Size = 0, return. \n", "ReverseBuffer"));
    return;
  }
  for (UINTN Index = 0; Index < Size - 1 - Index; Index++) {
    UINT8 Byte = Buffer[Index];
    Buffer[Index] = Buffer[Size - 1 - Index];
    Buffer[Size - 1 - Index] = Byte;
  }
}

EFI_STATUS EvStoreGet (IN CONST TVX_FN0_NVRAM_PPI *Ppi, IN OUT CHAR8 *Name, IN OUT UINTN *DataSize, OUT VOID *Data) {
  if (Name == nullptr || DataSize == nullptr || !NameFits (Name) || (Data == nullptr && *DataSize != 0)) {
    return EFI_INVALID_PARAMETER;
  }
  UINT8 Flags;
  (VOID) ReadStoreFlags (Ppi, &Flags);
  if ((Flags & EV_STORE_BUSY) != 0) {
    return EFI_NOT_READY;
  }

  EvUpperCase (Name);
  EvStoreClaim ();
  UINTN Location = 0;
  UINTN DataTop = 0;
  UINTN Size = 0;
  EFI_STATUS Status = EvFind (Ppi, Name, &Location, &DataTop, &Size);
  if (Status == EFI_SUCCESS) {
    if (*DataSize < Size) {
      Status = EFI_BUFFER_TOO_SMALL;
    } else {
      // An empty value has nothing to read (and a zero-length read is
      // refused by the page window).
      if (Size != 0) {
        Status = Ppi->Fn0NvramRead (Ppi, (UINT32)(DataTop - Size + 1), (UINT32)Size, Data);
      }
      ReverseBuffer (Size, (UINT8 *)Data);
    }
    *DataSize = Size;
  }
  EvStoreRelease ();
  return Status;
}

EFI_STATUS EvStoreSet (IN CONST TVX_FN0_NVRAM_PPI *Ppi, IN OUT CHAR8 *Name, IN OUT UINTN *DataSize, IN VOID *Data) {
  if (!WriteArgumentsValid (Name, DataSize, Data)) {
    return EFI_INVALID_PARAMETER;
  }
  UINT8 Flags;
  if (EFI_ERROR (ReadStoreFlags (Ppi, &Flags)) || (Flags & EV_STORE_BUSY) != 0) {
    return EFI_NOT_READY;
  }
  return EvStoreWrite (Ppi, Name, DataSize, Data);
}

EFI_STATUS EvStoreWrite (IN CONST TVX_FN0_NVRAM_PPI *Ppi, IN OUT CHAR8 *Name, IN OUT UINTN *DataSize, IN VOID *Data) {
  if (!WriteArgumentsValid (Name, DataSize, Data)) {
    return EFI_INVALID_PARAMETER;
  }
  EvUpperCase (Name);
  EvStoreClaim ();
  EFI_STATUS Status = WriteClaimed (Ppi, Name, *DataSize, Data);
  EvStoreRelease ();
  return Status;
}

EFI_STATUS EFIAPI EvGet (IN CONST EV_ACCESS_PPI *This, IN OUT CHAR8 *Name, IN OUT UINTN *DataSize, OUT VOID *Data) {
  (VOID) This;
  return EvStoreGet (&gTvxFn0NvramPpi, Name, DataSize, Data);
}

EFI_STATUS EFIAPI EvSet (IN CONST EV_ACCESS_PPI *This, IN OUT CHAR8 *Name, IN OUT UINTN *DataSize, IN VOID *Data) {
  (VOID) This;
  return EvStoreSet (&gTvxFn0NvramPpi, Name, DataSize, Data);
}

EFI_STATUS EFIAPI ZtEvWrite (IN CONST EV_ACCESS_PPI *This, IN OUT CHAR8 *Name, IN OUT UINTN *DataSize, IN VOID *Data) {
  (VOID) This;
  return EvStoreWrite (&gTvxFn0NvramPpi, Name, DataSize, Data);
}
