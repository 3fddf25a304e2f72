// GUID extension HOBs through the PEI CreateHob service.
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/HobLib.h>
#include <Library/PeiServicesLib.h>
#include <Pi/PiHob.h>

// Stores caller data in a GUID-tagged HOB: once the arguments pass, the PEI core creates the
// block, the GUID goes into its header and the data right behind it. The caller gets a pointer to
// that data, not to the HOB.
VOID *EFIAPI BuildGuidDataHob (IN CONST EFI_GUID *Guid, IN CONST VOID *Data, IN UINTN DataLength) {
  // A HOB's length is 16 bits and a multiple of 8.
  ASSERT (DataLength <= (0xFFF8 - sizeof (EFI_HOB_GUID_TYPE)));
  if (Guid == nullptr || DataLength > (0xFFF8 - sizeof (EFI_HOB_GUID_TYPE)) || (Data == nullptr && DataLength != 0)) {
    return nullptr;
  }

  VOID *Hob = nullptr;
  // The cast loses no bits, since the check above keeps header plus data within 0xFFF8.
  EFI_STATUS Status = PeiServicesCreateHob (EFI_HOB_TYPE_GUID_EXTENSION, (UINT16)(sizeof (EFI_HOB_GUID_TYPE) + DataLength), &Hob);
  if (EFI_ERROR (Status) || Hob == nullptr) {
    return nullptr;
  }

  EFI_HOB_GUID_TYPE *GuidHob = (EFI_HOB_GUID_TYPE *)Hob;
  CopyGuid (&GuidHob->Name, Guid);
  VOID *HobData = GuidHob + 1;
  CopyMem (HobData, Data, DataLength);
  return HobData;
}
