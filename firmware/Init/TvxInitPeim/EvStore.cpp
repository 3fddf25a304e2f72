// EvAccessPpi: environment variables kept in the NVRAM's EV area.
//
// Placeholder: the EV store's record format, search, write, delete and the
// claim handshake with the management processor come with the EV store
// work. Until then every member answers EFI_UNSUPPORTED and touches nothing.
#include "Init/TvxInitPeim/NvramServices.h"

extern CONST EV_ACCESS_PPI gTvxEvAccessPpi = {EvGet, EvSet, ZtEvWrite};

EFI_STATUS EFIAPI EvGet (IN CONST EV_ACCESS_PPI *This, IN OUT CHAR8 *Name, IN OUT UINTN *DataSize, OUT VOID *Data) {
  (VOID) This;
  (VOID) Name;
  (VOID) DataSize;
  (VOID) Data;
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI EvSet (IN CONST EV_ACCESS_PPI *This, IN OUT CHAR8 *Name, IN OUT UINTN *DataSize, IN VOID *Data) {
  (VOID) This;
  (VOID) Name;
  (VOID) DataSize;
  (VOID) Data;
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI ZtEvWrite (IN CONST EV_ACCESS_PPI *This, IN OUT CHAR8 *Name, IN OUT UINTN *DataSize, IN VOID *Data) {
  (VOID) This;
  (VOID) Name;
  (VOID) DataSize;
  (VOID) Data;
  return EFI_UNSUPPORTED;
}
