// The NVRAM and EV service PPIs of the module: the linear window
// (Fn2NvramPpi), its forwarder (NvramDistributorPpi), the paged byte store
// (Fn0NvramPpi) and the EV store (EvAccessPpi).
#pragma once

#include <Ppi/EvAccess.h>
#include <Ppi/NvramDistributor.h>
#include <Ppi/TvxFn0Nvram.h>
#include <Ppi/TvxFn2Nvram.h>

extern CONST TVX_FN2_NVRAM_PPI gTvxFn2NvramPpi;
extern CONST NVRAM_DISTRIBUTOR_PPI gTvxNvramDistributorPpi;
extern CONST TVX_FN0_NVRAM_PPI gTvxFn0NvramPpi;
extern CONST EV_ACCESS_PPI gTvxEvAccessPpi;

// Linear window. A span that leaves the NVRAM region is refused with
// EFI_INVALID_PARAMETER without touching the window (after the assertion).
EFI_STATUS EFIAPI Fn2NvramRead (IN CONST TVX_FN2_NVRAM_PPI *This, IN UINT32 Offset, IN UINT32 Size, OUT VOID *Buffer);
EFI_STATUS EFIAPI Fn2NvramWrite (IN CONST TVX_FN2_NVRAM_PPI *This, IN UINT32 Offset, IN UINT32 Size, IN UINT32 Repeat,
                                 IN CONST VOID *Buffer);

// Forwarders to Fn2NvramPpi.
EFI_STATUS EFIAPI ZtNvramRead (IN CONST NVRAM_DISTRIBUTOR_PPI *This, IN UINT32 Offset, IN UINT32 Size, OUT VOID *Buffer);
EFI_STATUS EFIAPI ZtNvramWrite (IN CONST NVRAM_DISTRIBUTOR_PPI *This, IN UINT32 Offset, IN UINT32 Size, IN UINT32 Repeat,
                                IN CONST VOID *Buffer);

// Paged byte store through the function-0 window.
EFI_STATUS EFIAPI Fn0NvramRead (IN CONST TVX_FN0_NVRAM_PPI *This, IN UINT32 Offset, IN UINT32 Size, OUT VOID *Buffer);
EFI_STATUS EFIAPI Fn0NvramWrite (IN CONST TVX_FN0_NVRAM_PPI *This, IN UINT32 Offset, IN UINT32 Size, IN CONST VOID *Buffer);

// EV store members.
EFI_STATUS EFIAPI EvGet (IN CONST EV_ACCESS_PPI *This, IN OUT CHAR8 *Name, IN OUT UINTN *DataSize, OUT VOID *Data);
EFI_STATUS EFIAPI EvSet (IN CONST EV_ACCESS_PPI *This, IN OUT CHAR8 *Name, IN OUT UINTN *DataSize, IN VOID *Data);
EFI_STATUS EFIAPI ZtEvWrite (IN CONST EV_ACCESS_PPI *This, IN OUT CHAR8 *Name, IN OUT UINTN *DataSize, IN VOID *Data);
