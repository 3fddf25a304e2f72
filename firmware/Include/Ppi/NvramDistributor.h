// NvramDistributorPpi: forwards NVRAM reads and writes to Fn2NvramPpi for
// modules that do not know the ASIC.
#pragma once

#include <Base.h>

inline constexpr EFI_GUID gTvxNvramDistributorPpiGuid = {
    0x20EBC5D5, 0x41A9, 0xBE88, {0x9D, 0xC5, 0x0E, 0xAE, 0x2D, 0x7F, 0xDD, 0x97}};

typedef struct _NVRAM_DISTRIBUTOR_PPI NVRAM_DISTRIBUTOR_PPI;

typedef EFI_STATUS (EFIAPI *NVRAM_DISTRIBUTOR_READ) (IN CONST NVRAM_DISTRIBUTOR_PPI *This, IN UINT32 Offset, IN UINT32 Size,
                                                     OUT VOID *Buffer);

typedef EFI_STATUS (EFIAPI *NVRAM_DISTRIBUTOR_WRITE) (IN CONST NVRAM_DISTRIBUTOR_PPI *This, IN UINT32 Offset, IN UINT32 Size,
                                                      IN UINT32 Repeat, IN CONST VOID *Buffer);

struct _NVRAM_DISTRIBUTOR_PPI {
  NVRAM_DISTRIBUTOR_READ ZtNvramRead;
  NVRAM_DISTRIBUTOR_WRITE ZtNvramWrite;
};
