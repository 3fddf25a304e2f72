// The general-purpose-input, bit-field and scan-chain service PPIs.
#pragma once

#include <Ppi/TvxFn0BitField.h>
#include <Ppi/TvxGpi.h>
#include <Ppi/TvxScanChain.h>

extern CONST TVX_GPI_PPI gTvxGpiPpi;
extern CONST TVX_FN0_BIT_FIELD_PPI gTvxFn0BitFieldPpi;
extern CONST TVX_SCAN_CHAIN_PPI gTvxScanChainPpi;

EFI_STATUS EFIAPI GpiRead (IN CONST TVX_GPI_PPI *This, IN UINT32 Base, IN UINT32 StartBit, IN UINT32 EndBit, OUT VOID *Buffer);
EFI_STATUS EFIAPI GpiConfigure (IN CONST TVX_GPI_PPI *This, IN UINT32 Base, IN UINT32 Bit, IN UINT32 Type, IN UINT32 Mode);
EFI_STATUS EFIAPI BitFieldRead (IN CONST TVX_FN0_BIT_FIELD_PPI *This, IN UINT32 Base, IN UINT32 StartBit, IN UINT32 EndBit,
                                IN OUT VOID *Buffer);
EFI_STATUS EFIAPI BitFieldWrite (IN CONST TVX_FN0_BIT_FIELD_PPI *This, IN UINT32 Base, IN UINT32 StartBit, IN UINT32 EndBit,
                                 IN OUT VOID *Buffer);
EFI_STATUS EFIAPI BitFieldSetBit (IN CONST TVX_FN0_BIT_FIELD_PPI *This, IN UINT32 Base, IN UINT32 Bit, IN UINT32 Value);
EFI_STATUS EFIAPI ScanChainRead (IN CONST TVX_SCAN_CHAIN_PPI *This, IN UINT32 Base, IN UINT32 StartBit, IN UINT32 EndBit,
                                 OUT VOID *Buffer);
