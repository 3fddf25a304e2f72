// GpiPpi: the ASIC's general-purpose inputs.
#pragma once

#include <Base.h>

inline constexpr EFI_GUID gTvxGpiPpiGuid = {0xD27AB7DC, 0xF434, 0x4545, {0x9F, 0x30, 0xEF, 0xA9, 0x1B, 0xFE, 0xD4, 0xD5}};

typedef struct _TVX_GPI_PPI TVX_GPI_PPI;

// No size is passed for Buffer, so the caller must provide storage wide enough for the bits
// StartBit to EndBit.
typedef EFI_STATUS (EFIAPI *TVX_GPI_READ) (IN CONST TVX_GPI_PPI *This, IN UINT32 Base, IN UINT32 StartBit, IN UINT32 EndBit,
                                           OUT VOID *Buffer);

typedef EFI_STATUS (EFIAPI *TVX_GPI_CONFIGURE) (IN CONST TVX_GPI_PPI *This, IN UINT32 Base, IN UINT32 Bit, IN UINT32 Type,
                                                IN UINT32 Mode);

// Callers reach both services by their place in this table, so the member order must not change.
struct _TVX_GPI_PPI {
  TVX_GPI_READ GpiRead;
  TVX_GPI_CONFIGURE GpiConfigure;
};
