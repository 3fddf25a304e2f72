// Makes the ASIC reachable on its bus, offers function 0's register window
// as Fn0Ppi and installs the module's service PPIs.
#include "Init/TvxInitPeim/Fn0.h"

#include "Init/TvxInitPeim/NvramServices.h"
#include "Init/TvxInitPeim/ScanChainIo.h"

#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/PcdLib.h>
#include <Library/PciExpressLib.h>
#include <Library/PciLib.h>
#include <Library/PeiServicesLib.h>
#include <Library/PeiServicesTablePointerLib.h>
#include <Ppi/Stall.h>
#include <Ppi/EvAccess.h>
#include <Ppi/NvramDistributor.h>
#include <Ppi/TvxFn0BitField.h>
#include <Ppi/TvxFn0Nvram.h>
#include <Ppi/TvxFn2Nvram.h>
#include <Ppi/TvxGpi.h>
#include <Ppi/TvxScanChain.h>
#include <TarvexAsic.h>
#include <TvxModulePcds.h>

// Brings the ASIC onto its PCI bus behind a root port, then publishes the interfaces through which
// other modules reach it. Both Initialize routines run SetupTarvexBusNumbers first and then hand a
// constant descriptor list to the PEI core; once the ASIC answers, a repeated set-up leaves the
// bridge alone. Calls through Fn0Ppi are range-checked in Fn0Read or Fn0Write before they reach
// the Fn0Window routines, which check nothing themselves. Those take their base from
// TarvexFn0AddressOffset on every call, so the bus numbers must be in place before any access.
extern CONST TVX_FN0_PPI gTvxFn0Ppi = {Fn0Read, Fn0Write};

namespace {

constexpr UINTN Ppi = EFI_PEI_PPI_DESCRIPTOR_PPI;
// The PEI core walks a list until it meets the terminate flag, so the last entry of each list, and
// no earlier one, has to carry it.
constexpr UINTN LastPpi = EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST;

// The PEI core keeps pointers to installed descriptors instead of copying them, so the lists must
// outlive the install call and cannot be locals.
constexpr EFI_PEI_PPI_DESCRIPTOR mFn0ServicePpiList[] = {
    {Ppi, &gTvxFn0PpiGuid, &gTvxFn0Ppi},
    {Ppi, &gTvxEvAccessPpiGuid, &gTvxEvAccessPpi},
    {Ppi, &gTvxFn0NvramPpiGuid, &gTvxFn0NvramPpi},
    {Ppi, &gTvxNvramDistributorPpiGuid, &gTvxNvramDistributorPpi},
    {Ppi, &gTvxGpiPpiGuid, &gTvxGpiPpi},
    {Ppi, &gTvxFn0BitFieldPpiGuid, &gTvxFn0BitFieldPpi},
    {LastPpi, &gTvxScanChainPpiGuid, &gTvxScanChainPpi},
};

constexpr EFI_PEI_PPI_DESCRIPTOR mFn2ServicePpiList[] = {
    {LastPpi, &gTvxFn2NvramPpiGuid, &gTvxFn2NvramPpi},
};

// Configuration offset of a bridge's bus number dword: primary, secondary and subordinate bus from
// the low byte up, then the latency timer.
constexpr UINTN RootPortBusNumbers = 0x18;

UINTN AsicFunction (UINTN Function, UINTN Register) {
  return PCI_LIB_ADDRESS (FixedPcdGet8 (PcdPciExpressTarvexBus), 0, Function, Register);
}

// Rejects what the window cannot take: a bad offset, no elements, a width
// other than 1, 2 or 4, or a run that leaves the 0x800-byte window.
BOOLEAN Fn0AccessValid (UINT16 Offset, UINT8 Width, UINT16 Count) {
  if (Offset > 0xFFF || Count == 0 || (Width != 1 && Width != 2 && Width != 4)) {
    return FALSE;
  }
  // Summed in 32 bits so that a large Count cannot wrap. Offset 0x7FC with one 4-byte element ends
  // exactly at 0x800 and passes; two elements end at 0x804 and are refused.
  return (BOOLEAN)((UINT32)Offset + (UINT32)Count * Width <= TARVEX_FN0_WINDOW_SIZE);
}

}  // namespace

VOID SetupTarvexBusNumbers (VOID) {
  UINT32 Identifier = PciRead32 (AsicFunction (0, 0));
  // An answer from function 0 means the root port already forwards this bus, so its bus numbers
  // are not rewritten; function 2 is still checked.
  if (Identifier == TARVEX_FN0_IDENTIFIER) {
    Identifier = PciRead32 (AsicFunction (2, 0));
    ASSERT (Identifier == TARVEX_FN2_IDENTIFIER);
    return;
  }

  UINTN BusRegister =
      PCI_LIB_ADDRESS (0, PatchPcdGet8 (PcdTarvexRootPortDevice), PatchPcdGet8 (PcdTarvexRootPortFunction), RootPortBusNumbers);
  UINT32 BusNumbers = PciRead32 (BusRegister);
  // The three bus number bytes are expected to be unprogrammed at this point; the latency byte is
  // masked out of the check.
  ASSERT ((BusNumbers & 0x00FFFFFF) == 0);

  // Primary bus 0; secondary and subordinate the ASIC's bus; latency kept.
  UINT32 AsicBus = FixedPcdGet8 (PcdPciExpressTarvexBus);
  // With an ASIC bus of 5 and a latency byte of 0, this writes 0x00050500.
  PciWrite32 (BusRegister, (BusNumbers & 0xFF000000) | (AsicBus << 16) | (AsicBus << 8));

  // Only now does the root port forward configuration cycles to the ASIC, so both identifiers are
  // read again. A mismatch is reported by assertion alone, as the routine returns no status.
  Identifier = PciRead32 (AsicFunction (0, 0));
  ASSERT (Identifier == TARVEX_FN0_IDENTIFIER);
  Identifier = PciRead32 (AsicFunction (2, 0));
  ASSERT (Identifier == TARVEX_FN2_IDENTIFIER);
}

UINTN TarvexFn0AddressOffset (VOID) {
  UINTN Fn0Address = PCI_EXPRESS_LIB_ADDRESS (FixedPcdGet8 (PcdPciExpressTarvexBus), 0, 0, 0);
  UINT32 Identifier = PciExpressRead32 (Fn0Address);
  ASSERT_PURE (Identifier == TARVEX_FN0_IDENTIFIER);
  return Fn0Address;
}

// Any width other than 1 or 2 is handled as 4, so the caller must have validated it. Offset 0x10,
// Width 2 and Count 3 read 0x10, 0x12 and 0x14.
VOID Fn0WindowRead (IN UINT16 Offset, IN UINT8 Width, IN UINT16 Count, OUT VOID *Buffer) {
  UINTN Register = TarvexFn0AddressOffset () + TARVEX_FN0_WINDOW_OFFSET + Offset;
  UINT8 *Element = (UINT8 *)Buffer;
  for (UINT16 Index = 0; Index < Count; Index++, Register += Width, Element += Width) {
    // Elements are copied, not stored through a typed pointer: the caller's
    // buffer need not be aligned.
    if (Width == 1) {
      *Element = PciExpressRead8 (Register);
    } else if (Width == 2) {
      UINT16 Value = PciExpressRead16 (Register);
      CopyMem (Element, &Value, sizeof (Value));
    } else {
      UINT32 Value = PciExpressRead32 (Register);
      CopyMem (Element, &Value, sizeof (Value));
    }
  }
}

VOID Fn0WindowWrite (IN UINT16 Offset, IN UINT8 Width, IN UINT16 Count, IN CONST VOID *Buffer) {
  UINTN Register = TarvexFn0AddressOffset () + TARVEX_FN0_WINDOW_OFFSET + Offset;
  CONST UINT8 *Element = (CONST UINT8 *)Buffer;
  for (UINT16 Index = 0; Index < Count; Index++, Register += Width, Element += Width) {
    if (Width == 1) {
      PciExpressWrite8 (Register, *Element);
    } else if (Width == 2) {
      UINT16 Value;
      // The source may be unaligned, so the element is gathered in a local first and still reaches
      // the register as one access of full width.
      CopyMem (&Value, Element, sizeof (Value));
      PciExpressWrite16 (Register, Value);
    } else {
      UINT32 Value;
      CopyMem (&Value, Element, sizeof (Value));
      PciExpressWrite32 (Register, Value);
    }
  }
}

UINT8 Fn0WindowRead (IN UINT16 Offset) {
  return PciExpressRead8 (TarvexFn0AddressOffset () + TARVEX_FN0_WINDOW_OFFSET + Offset);
}

VOID Fn0WindowWrite (IN UINT16 Offset, IN UINT8 Value) {
  PciExpressWrite8 (TarvexFn0AddressOffset () + TARVEX_FN0_WINDOW_OFFSET + Offset, Value);
}

// The argument's type selects the access width, so pass a real UINT8 or UINT16: a plain int would
// be ambiguous between the two overloads.
VOID Fn0WindowWrite (IN UINT16 Offset, IN UINT16 Value) {
  PciExpressWrite16 (TarvexFn0AddressOffset () + TARVEX_FN0_WINDOW_OFFSET + Offset, Value);
}

EFI_STATUS EFIAPI Fn0Read (IN CONST TVX_FN0_PPI *This, IN UINT16 Offset, IN UINT8 Width, IN UINT16 Count, OUT VOID *Buffer) {
  (VOID) This;
  // Checked before any hardware access, so a refused call leaves Buffer untouched.
  if (!Fn0AccessValid (Offset, Width, Count)) {
    return EFI_INVALID_PARAMETER;
  }
  Fn0WindowRead (Offset, Width, Count, Buffer);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI Fn0Write (IN CONST TVX_FN0_PPI *This, IN UINT16 Offset, IN UINT8 Width, IN UINT16 Count,
                            IN CONST VOID *Buffer) {
  (VOID) This;
  if (!Fn0AccessValid (Offset, Width, Count)) {
    return EFI_INVALID_PARAMETER;
  }
  Fn0WindowWrite (Offset, Width, Count, Buffer);
  return EFI_SUCCESS;
}

EFI_STATUS InitializeFn0Services (VOID) {
  DEBUG ((DEBUG_INFO, "%a\n", __func__));
  // Has to precede the installation, which can at once trigger notifications whose callbacks use
  // the new PPIs.
  SetupTarvexBusNumbers ();
  return PeiServicesInstallPpi (mFn0ServicePpiList);
}

EFI_STATUS InitializeFn2Services (VOID) {
  DEBUG ((DEBUG_INFO, "%a\n", __func__));
  SetupTarvexBusNumbers ();
  return PeiServicesInstallPpi (mFn2ServicePpiList);
}

EFI_STATUS TvxStall500 (IN UINTN Microseconds) {
  (VOID) Microseconds;
  VOID *Interface = nullptr;
  if (EFI_ERROR (PeiServicesLocatePpi (&gEfiPeiStallPpiGuid, 0, nullptr, &Interface))) {
    return EFI_UNSUPPORTED;
  }
  CONST EFI_PEI_STALL_PPI *Stall = (CONST EFI_PEI_STALL_PPI *)Interface;
  // The stall's own status is dropped: EFI_SUCCESS says only that the PPI was found.
  Stall->Stall (GetPeiServicesTablePointer (), Stall, 500);
  return EFI_SUCCESS;
}
