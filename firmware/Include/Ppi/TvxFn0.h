// Fn0Ppi: the register window of ASIC function 0 (configuration offsets
// 0x800-0xFFF), read and written in elements of 1, 2 or 4 bytes.
#pragma once

#include <Base.h>

inline constexpr EFI_GUID gTvxFn0PpiGuid = {0xF54DB1EE, 0x4684, 0x4F5B, {0x9B, 0xB2, 0x4A, 0x75, 0xE4, 0xD7, 0x57, 0x6A}};

typedef struct _TVX_FN0_PPI TVX_FN0_PPI;

typedef EFI_STATUS (EFIAPI *TVX_FN0_READ) (IN CONST TVX_FN0_PPI *This, IN UINT16 Offset, IN UINT8 Width, IN UINT16 Count,
                                           OUT VOID *Buffer);

typedef EFI_STATUS (EFIAPI *TVX_FN0_WRITE) (IN CONST TVX_FN0_PPI *This, IN UINT16 Offset, IN UINT8 Width, IN UINT16 Count,
                                            IN CONST VOID *Buffer);

struct _TVX_FN0_PPI {
  TVX_FN0_READ Fn0Read;
  TVX_FN0_WRITE Fn0Write;
};
