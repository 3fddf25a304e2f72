// ScanChainPpi: bit fields of the ASIC's scan chain (switches and straps).
#pragma once

#include <Base.h>

inline constexpr EFI_GUID gTvxScanChainPpiGuid = {0x14D570E8, 0x9094, 0x403E, {0x85, 0x92, 0x86, 0x40, 0x4A, 0xD9, 0xB3, 0xB1}};

typedef struct _TVX_SCAN_CHAIN_PPI TVX_SCAN_CHAIN_PPI;

typedef EFI_STATUS (EFIAPI *TVX_SCAN_CHAIN_READ) (IN CONST TVX_SCAN_CHAIN_PPI *This, IN UINT32 Base, IN UINT32 StartBit,
                                                  IN UINT32 EndBit, OUT VOID *Buffer);

struct _TVX_SCAN_CHAIN_PPI {
  TVX_SCAN_CHAIN_READ ScanChainRead;
};
