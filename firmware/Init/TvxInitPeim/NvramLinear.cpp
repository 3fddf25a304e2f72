// The linear NVRAM window (memory BAR 5 of function 2) as Fn2NvramPpi, and
// NvramDistributorPpi, which forwards to it for modules that do not know the
// ASIC.
#include "Init/TvxInitPeim/NvramServices.h"

#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/IoLib.h>
#include <Library/PcdLib.h>
#include <Library/PciLib.h>
#include <Library/PeiServicesLib.h>
#include <Library/TvxPeiLib.h>
#include <TarvexAsic.h>
#include <TvxModulePcds.h>

extern CONST TVX_FN2_NVRAM_PPI gTvxFn2NvramPpi = {Fn2NvramRead, Fn2NvramWrite};
extern CONST NVRAM_DISTRIBUTOR_PPI gTvxNvramDistributorPpi = {ZtNvramRead, ZtNvramWrite};

namespace {

// The largest block a repeated pattern is written in (a stack buffer).
constexpr UINT32 PatternBlockSize = 256;

// The window base is read from function 2's BAR 5 on every access (through
// 0xCF8/0xCFC), not from the PCD the enumeration publishes. The low bits of
// a memory BAR are type flags.
UINTN NvramWindowBase (VOID) {
  return PciCf8Read32 (PCI_LIB_ADDRESS (FixedPcdGet8 (PcdPciExpressTarvexBus), 0, 2, TARVEX_FN2_NVRAM_BAR)) & 0xFFFFFFF0;
}

// TRUE when [Offset, Offset + Length) lies inside the NVRAM region, computed
// without wrapping. A span past the region is refused with
// EFI_INVALID_PARAMETER after its assertion, touching nothing: copying
// "whatever the offset names" would read or write beyond the window into
// whatever the memory map holds there.
BOOLEAN SpanInRegion (UINT32 Offset, UINT64 Length) {
  return (BOOLEAN)((UINT64)Offset + Length <= PatchPcdGet32 (PcdBiosNvramRegionSize));
}

// Locates Fn2NvramPpi for the distributor. Fn0NvramPpi is located first,
// as other modules have seen it done; its result is not used.
EFI_STATUS LocateFn2NvramPpi (CONST TVX_FN2_NVRAM_PPI **Fn2NvramPpi) {
  VOID *Interface = nullptr;
  PeiServicesLocatePpi (&gTvxFn0NvramPpiGuid, 0, nullptr, &Interface);
  EFI_STATUS Status = PeiServicesLocatePpi (&gTvxFn2NvramPpiGuid, 0, nullptr, &Interface);
  *Fn2NvramPpi = (CONST TVX_FN2_NVRAM_PPI *)Interface;
  return Status;
}

}  // namespace

EFI_STATUS EFIAPI Fn2NvramRead (IN CONST TVX_FN2_NVRAM_PPI *This, IN UINT32 Offset, IN UINT32 Size, OUT VOID *Buffer) {
  (VOID) This;
  ASSERT_PURE ((Offset + Size) <= PatchPcdGet32 (PcdBiosNvramRegionSize));
  ASSERT (TarvexDecoding());
  if (!SpanInRegion (Offset, Size)) {
    return EFI_INVALID_PARAMETER;
  }
  MmioReadBuffer8 (NvramWindowBase () + Offset, Size, (UINT8 *)Buffer);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI Fn2NvramWrite (IN CONST TVX_FN2_NVRAM_PPI *This, IN UINT32 Offset, IN UINT32 Size, IN UINT32 Repeat,
                                 IN CONST VOID *Buffer) {
  (VOID) This;
  ASSERT_PURE ((Offset + (Size * Repeat)) <= PatchPcdGet32 (PcdBiosNvramRegionSize));
  ASSERT (TarvexDecoding());
  if (!SpanInRegion (Offset, (UINT64)Size * Repeat)) {
    return EFI_INVALID_PARAMETER;
  }
  UINTN Destination = NvramWindowBase () + Offset;
  // A short pattern repeated many times (the erases and fills) goes out as
  // blocks of whole copies: the same bytes land, in fewer bus transfers.
  if (Size != 0 && Size <= PatternBlockSize / 2 && Repeat > 1) {
    UINT8 Block[PatternBlockSize];
    UINT32 CopiesPerBlock = PatternBlockSize / Size;
    for (UINT32 Copy = 0; Copy < CopiesPerBlock; Copy++) {
      CopyMem (Block + Copy * Size, Buffer, Size);
    }
    while (Repeat != 0) {
      UINT32 Copies = Repeat < CopiesPerBlock ? Repeat : CopiesPerBlock;
      MmioWriteBuffer8 (Destination, (UINTN)Copies * Size, Block);
      Destination += (UINTN)Copies * Size;
      Repeat -= Copies;
    }
    return EFI_SUCCESS;
  }
  for (UINT32 Copy = 0; Copy < Repeat; Copy++, Destination += Size) {
    MmioWriteBuffer8 (Destination, Size, (CONST UINT8 *)Buffer);
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ZtNvramRead (IN CONST NVRAM_DISTRIBUTOR_PPI *This, IN UINT32 Offset, IN UINT32 Size, OUT VOID *Buffer) {
  (VOID) This;
  DEBUG ((DEBUG_VERBOSE, "ZtNvramRead PPI distributor\n"));
  CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi = nullptr;
  EFI_STATUS Status = LocateFn2NvramPpi (&Fn2NvramPpi);
  if (EFI_ERROR (Status)) {
    return Status;
  }
  return Fn2NvramPpi->Fn2NvramRead (Fn2NvramPpi, Offset, Size, Buffer);
}

EFI_STATUS EFIAPI ZtNvramWrite (IN CONST NVRAM_DISTRIBUTOR_PPI *This, IN UINT32 Offset, IN UINT32 Size, IN UINT32 Repeat,
                                IN CONST VOID *Buffer) {
  (VOID) This;
  DEBUG ((DEBUG_VERBOSE, "ZtNvramWrite PPI distributor\n"));
  CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi = nullptr;
  EFI_STATUS Status = LocateFn2NvramPpi (&Fn2NvramPpi);
  if (EFI_ERROR (Status)) {
    return Status;
  }
  return Fn2NvramPpi->Fn2NvramWrite (Fn2NvramPpi, Offset, Size, Repeat, Buffer);
}
