// EvAccessPpi: environment variables of the EV store, by name.
#pragma once

#include <Base.h>

inline constexpr EFI_GUID gTvxEvAccessPpiGuid = {0x06CF7518, 0x4E19, 0xCAAC, {0x01, 0xBA, 0xFE, 0x97, 0xD9, 0x4E, 0xA5, 0x30}};

typedef struct _EV_ACCESS_PPI EV_ACCESS_PPI;

// Name is upper-cased in place. *DataSize is the size of Data on entry and
// the size of the EV's value on return.
typedef EFI_STATUS (EFIAPI *EV_ACCESS_GET) (IN CONST EV_ACCESS_PPI *This, IN OUT CHAR8 *Name, IN OUT UINTN *DataSize,
                                            OUT VOID *Data);

// *DataSize is the size of the new value; 0 deletes the EV.
typedef EFI_STATUS (EFIAPI *EV_ACCESS_SET) (IN CONST EV_ACCESS_PPI *This, IN OUT CHAR8 *Name, IN OUT UINTN *DataSize,
                                            IN VOID *Data);

struct _EV_ACCESS_PPI {
  EV_ACCESS_GET EvGet;
  EV_ACCESS_SET EvSet;
  EV_ACCESS_SET ZtEvWrite;
};
