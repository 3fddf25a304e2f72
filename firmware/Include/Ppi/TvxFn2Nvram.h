// Fn2NvramPpi: the linear NVRAM window behind memory BAR 5 of ASIC
// function 2.
#pragma once

#include <Base.h>

inline constexpr EFI_GUID gTvxFn2NvramPpiGuid = {0xF9EC636E, 0x4722, 0xA14A, {0x36, 0x61, 0x8C, 0xB7, 0xE3, 0xC8, 0x4C, 0x24}};

typedef struct _TVX_FN2_NVRAM_PPI TVX_FN2_NVRAM_PPI;

typedef EFI_STATUS (EFIAPI *TVX_FN2_NVRAM_READ) (IN CONST TVX_FN2_NVRAM_PPI *This, IN UINT32 Offset, IN UINT32 Size,
                                                 OUT VOID *Buffer);

// Writes Repeat copies of the Size-byte pattern at Offset, one after another.
typedef EFI_STATUS (EFIAPI *TVX_FN2_NVRAM_WRITE) (IN CONST TVX_FN2_NVRAM_PPI *This, IN UINT32 Offset, IN UINT32 Size,
                                                  IN UINT32 Repeat, IN CONST VOID *Buffer);

struct _TVX_FN2_NVRAM_PPI {
  TVX_FN2_NVRAM_READ Fn2NvramRead;
  TVX_FN2_NVRAM_WRITE Fn2NvramWrite;
};
