// Fn0NvramPpi: the NVRAM as a byte store reached through the paged registers
// of the function-0 window.
#pragma once

#include <Base.h>

inline constexpr EFI_GUID gTvxFn0NvramPpiGuid = {0xCA6E2EF8, 0xACE6, 0x488C, {0xA2, 0x06, 0x09, 0x00, 0x4D, 0xE4, 0x91, 0x0A}};

typedef struct _TVX_FN0_NVRAM_PPI TVX_FN0_NVRAM_PPI;

typedef EFI_STATUS (EFIAPI *TVX_FN0_NVRAM_READ) (IN CONST TVX_FN0_NVRAM_PPI *This, IN UINT32 Offset, IN UINT32 Size,
                                                 OUT VOID *Buffer);

typedef EFI_STATUS (EFIAPI *TVX_FN0_NVRAM_WRITE) (IN CONST TVX_FN0_NVRAM_PPI *This, IN UINT32 Offset, IN UINT32 Size,
                                                  IN CONST VOID *Buffer);

struct _TVX_FN0_NVRAM_PPI {
  TVX_FN0_NVRAM_READ Fn0NvramRead;
  TVX_FN0_NVRAM_WRITE Fn0NvramWrite;
};
