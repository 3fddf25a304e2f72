// Comparing and copying GUIDs.
#include <Library/BaseMemoryLib.h>

// TRUE when the 16 bytes of Guid1 and Guid2 are equal.
BOOLEAN EFIAPI CompareGuid (IN CONST GUID *Guid1, IN CONST GUID *Guid2) {
  return (BOOLEAN)(CompareMem (Guid1, Guid2, sizeof (GUID)) == 0);
}

// Copies SourceGuid into DestinationGuid; returns DestinationGuid.
GUID *EFIAPI CopyGuid (OUT GUID *DestinationGuid, IN CONST GUID *SourceGuid) {
  CopyMem (DestinationGuid, SourceGuid, sizeof (GUID));
  return DestinationGuid;
}
