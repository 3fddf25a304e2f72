// GpiPpi, Fn0BitFieldPpi and ScanChainPpi: bit fields of the ASIC's
// general-purpose inputs, its bit-field banks and its scan chain.
//
// Placeholder: the bit-field engine and the banks' byte routines come with
// the service-PPI work. Until then every member answers EFI_UNSUPPORTED and
// touches nothing.
#include "Init/TvxInitPeim/ScanChainIo.h"

extern CONST TVX_GPI_PPI gTvxGpiPpi = {GpiRead, GpiConfigure};
extern CONST TVX_FN0_BIT_FIELD_PPI gTvxFn0BitFieldPpi = {BitFieldRead, BitFieldWrite, BitFieldSetBit};
extern CONST TVX_SCAN_CHAIN_PPI gTvxScanChainPpi = {ScanChainRead};

EFI_STATUS EFIAPI GpiRead (IN CONST TVX_GPI_PPI *This, IN UINT32 Base, IN UINT32 StartBit, IN UINT32 EndBit, OUT VOID *Buffer) {
  (VOID) This;
  (VOID) Base;
  (VOID) StartBit;
  (VOID) EndBit;
  (VOID) Buffer;
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI GpiConfigure (IN CONST TVX_GPI_PPI *This, IN UINT32 Base, IN UINT32 Bit, IN UINT32 Type, IN UINT32 Mode) {
  (VOID) This;
  (VOID) Base;
  (VOID) Bit;
  (VOID) Type;
  (VOID) Mode;
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI BitFieldRead (IN CONST TVX_FN0_BIT_FIELD_PPI *This, IN UINT32 Base, IN UINT32 StartBit, IN UINT32 EndBit,
                                IN OUT VOID *Buffer) {
  (VOID) This;
  (VOID) Base;
  (VOID) StartBit;
  (VOID) EndBit;
  (VOID) Buffer;
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI BitFieldWrite (IN CONST TVX_FN0_BIT_FIELD_PPI *This, IN UINT32 Base, IN UINT32 StartBit, IN UINT32 EndBit,
                                 IN OUT VOID *Buffer) {
  (VOID) This;
  (VOID) Base;
  (VOID) StartBit;
  (VOID) EndBit;
  (VOID) Buffer;
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI BitFieldSetBit (IN CONST TVX_FN0_BIT_FIELD_PPI *This, IN UINT32 Base, IN UINT32 Bit, IN UINT32 Value) {
  (VOID) This;
  (VOID) Base;
  (VOID) Bit;
  (VOID) Value;
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI ScanChainRead (IN CONST TVX_SCAN_CHAIN_PPI *This, IN UINT32 Base, IN UINT32 StartBit, IN UINT32 EndBit,
                                 OUT VOID *Buffer) {
  (VOID) This;
  (VOID) Base;
  (VOID) StartBit;
  (VOID) EndBit;
  (VOID) Buffer;
  return EFI_UNSUPPORTED;
}
