// ASIC enumeration: finds the ASIC in the platform's PCI topology, detects
// which of its eight functions are present, sizes and assigns their BARs
// from the platform's I/O and memory windows, enables decoding, opens the
// root port's windows and publishes the results as PCDs.
//
// The entry runs it once and the memory-discovered notification once more;
// both runs start from scratch and, with unchanged windows, give the same
// addresses, because sizing, sorting and assignment follow a fixed order.
#include "Init/TvxInitPeim/Enumerate.h"

#include <Guid/TvxTokenSpaces.h>
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/PcdLib.h>
#include <Library/PciExpressLib.h>
#include <Library/PciLib.h>
#include <Library/PeiServicesLib.h>
#include <Library/TvxPeiLib.h>
#include <Ppi/PciTopology.h>
#include <TarvexAsic.h>
#include <TvxModulePcds.h>
#include <TvxPcdTokens.h>

namespace {

// Turns the platform's topology description into a working ASIC behind its root port.
// FindandEnumerateTarvex walks the topology nodes, remembering the latest bus and root port until
// a tagged device node appears, and passes them to EnumerateTarvex. That function gathers the BARs
// of the present functions into three lists, assigns addresses, and only then enables decoding and
// programs the bridge windows. SetTarvexResourcePcds must come last, because it reads the assigned
// addresses back from the BARs. The window bases come in through PCDs, and the resulting sizes and
// bases go out the same way.
constexpr UINT16 CommandDecodeAndMaster = 0x0147;  // I/O, memory, bus master, parity, SERR#
constexpr UINT16 CommandDecode = 0x0143;           // the same without bus master
constexpr UINTN CommandRegister = 0x04;
constexpr UINTN OptionRomRegister = 0x30;
constexpr UINTN IoBaseLimitRegister = 0x1C;
constexpr UINTN MemoryBaseLimitRegister = 0x20;
constexpr UINTN PrefetchableBaseLimitRegister = 0x24;
constexpr UINT32 PrefetchableWindowClosed = 0x0000FFF0;  // base above limit

// A bus node whose number reads 0xFE with a zero qualifier stands for bus 0.
constexpr UINT8 BusZeroMarker = 0xFE;

// Indexed by PCI function number. The 0 for function 7 is a filler: the identifier check stops
// before that entry.
constexpr UINT32 ExpectedIdentifier[TARVEX_FUNCTION_COUNT] = {
    TARVEX_FN0_IDENTIFIER, TARVEX_FN1_IDENTIFIER, TARVEX_FN2_IDENTIFIER, TARVEX_FN3_IDENTIFIER,
    TARVEX_FN4_IDENTIFIER, TARVEX_FN5_IDENTIFIER, TARVEX_FN6_IDENTIFIER, 0,
};

// Keeps a failed allocation visible as a null list instead of taking the address of a member
// through a null pointer.
LIST_ENTRY *ListOf (TARVEX_RESOURCE_NODE *Head) {
  return Head != nullptr ? &Head->Link : nullptr;
}

// The head of a resource list is allocated as a whole node; only its Link
// is used.
TARVEX_RESOURCE_NODE *AllocateListHead (VOID) {
  TARVEX_RESOURCE_NODE *Head = (TARVEX_RESOURCE_NODE *)AllocateZeroPool (sizeof (TARVEX_RESOURCE_NODE));
  if (Head != nullptr) {
    // An empty list head points to itself, so the zeroed memory alone would not be a valid empty
    // list.
    InitializeListHead (&Head->Link);
  }
  return Head;
}

// Compares raw bytes at the tag's offset in the node, so the tag needs no terminating NUL.
BOOLEAN IsTarvexTag (CONST UINT8 *Node) {
  static constexpr CHAR8 Tag[PCI_TOPOLOGY_NODE_TAG_SIZE] = {'T', 'A', 'R', 'V'};
  return (BOOLEAN)(CompareMem (Node + PCI_TOPOLOGY_NODE_TAG, Tag, sizeof (Tag)) == 0);
}

}  // namespace

// The walk depends on node order: a device node carries no bus or root port of its own here, so it
// is paired with the values last seen before it. The PCDs are published only after one tagged node
// has been enumerated successfully.
VOID FindandEnumerateTarvex (VOID) {
  DEBUG ((DEBUG_INFO, "%a\n", __func__));

  VOID *Interface = nullptr;
  EFI_STATUS Status = PeiServicesLocatePpi (&gPciTopologyPpiGuid, 0, nullptr, &Interface);
  if (EFI_ERROR (Status)) {
    // Without the platform's topology the ASIC cannot be found.
    DEBUG ((DEBUG_ERROR, "%a: Unable to locate PCI topology PPI, %r\n", __func__, Status));
    ASSERT_EFI_ERROR (Status);
    return;
  }
  CONST PCI_TOPOLOGY_PPI *Topology = (CONST PCI_TOPOLOGY_PPI *)Interface;

  UINTN RootPortBus = 0;
  UINTN RootPortDevice = 0;
  UINTN RootPortFunction = 0;
  CONST UINT8 *Node = nullptr;
  // Any error value would do here; it only gets the loop started. Steps of the walk report through
  // WalkStatus, so that a successful step does not end the loop.
  Status = EFI_NOT_READY;
  while (EFI_ERROR (Status)) {
    EFI_STATUS WalkStatus = Topology->GetNextTopologyNode (Topology, &Node, 1);
    if (EFI_ERROR (WalkStatus) || Node == nullptr) {
      // The end of the topology: no node enumerated the ASIC.
      Status = EFI_NOT_FOUND;
      DEBUG ((DEBUG_ERROR, "%a: Tarvex not found, %r\n", __func__, Status));
      ASSERT_EFI_ERROR (Status);
      return;
    }

    switch (Node[PCI_TOPOLOGY_NODE_TYPE]) {
      case PCI_TOPOLOGY_NODE_BUS:
        RootPortBus = Node[PCI_TOPOLOGY_NODE_NUMBER];
        // With a nonzero qualifier, 0xFE is kept as a real bus number.
        if (RootPortBus == BusZeroMarker && Node[PCI_TOPOLOGY_NODE_QUALIFIER] == 0) {
          RootPortBus = 0;
        }
        break;
      case PCI_TOPOLOGY_NODE_ROOT_PORT:
        // The number packs the device above a 3-bit function: 0x0A gives device 1, function 2.
        RootPortDevice = Node[PCI_TOPOLOGY_NODE_NUMBER] >> 3;
        RootPortFunction = Node[PCI_TOPOLOGY_NODE_NUMBER] & 0x7;
        break;
      case PCI_TOPOLOGY_NODE_DEVICE:
        if (IsTarvexTag (Node)) {
          UINTN TarvexDevice = Node[PCI_TOPOLOGY_NODE_NUMBER] >> 3;
          UINTN TarvexFunction = Node[PCI_TOPOLOGY_NODE_NUMBER] & 0x7;
          ASSERT (RootPortDevice == PatchPcdGet8 (PcdTarvexRootPortDevice));
          ASSERT (RootPortFunction == PatchPcdGet8 (PcdTarvexRootPortFunction));
          // Success ends the loop. On failure Status stays an error, so the walk goes on to later
          // nodes and ends in EFI_NOT_FOUND if none succeeds.
          Status = EnumerateTarvex (RootPortBus, RootPortDevice, RootPortFunction, TarvexDevice, TarvexFunction);
          if (EFI_ERROR (Status)) {
            DEBUG ((DEBUG_ERROR, "%a: Tarvex not found, %r\n", __func__, Status));
            ASSERT_EFI_ERROR (Status);
          }
        }
        break;
      default:
        break;
    }
  }

  Status = SetTarvexResourcePcds ();
  if (EFI_ERROR (Status)) {
    DEBUG ((DEBUG_ERROR, "%a: SetTarvexResourcePcds Failed, %r\n", __func__, Status));
    ASSERT_EFI_ERROR (Status);
    return;
  }
  ASSERT (TarvexDecoding());
  DEBUG ((DEBUG_INFO, "%a: Tarvex Found and Initialized.\n", __func__));
}

// The order is detect, size, assign, enable, then open the root port. TarvexDevice and
// TarvexFunction are only checked against 0; configuration accesses use the fixed PCD bus and
// device 0. An assignment failure returns before the code here enables decoding or touches the
// root port.
EFI_STATUS EnumerateTarvex (IN UINTN RootPortBus, IN UINTN RootPortDevice, IN UINTN RootPortFunction, IN UINTN TarvexDevice,
                            IN UINTN TarvexFunction) {
  DEBUG ((DEBUG_INFO, "%a\n", __func__));
  ASSERT (RootPortBus == 0);
  ASSERT (RootPortDevice == PatchPcdGet8 (PcdTarvexRootPortDevice));
  ASSERT (RootPortFunction == PatchPcdGet8 (PcdTarvexRootPortFunction));
  ASSERT (TarvexDevice == 0);
  ASSERT (TarvexFunction == 0);

  // The root port's bus numbers are not written here, so configuration cycles must already reach
  // this bus.
  UINTN AsicBus = FixedPcdGet8 (PcdPciExpressTarvexBus);
  UINT32 Identifier = PciRead32 (PCI_LIB_ADDRESS (AsicBus, 0, 0, 0));
  ASSERT (Identifier == TARVEX_FN0_IDENTIFIER);
  Identifier = PciRead32 (PCI_LIB_ADDRESS (AsicBus, 0, 2, 0));
  ASSERT (Identifier == TARVEX_FN2_IDENTIFIER);

  UINT32 TvxFunPciEAddress[TARVEX_FUNCTION_COUNT];
  BOOLEAN TvxFunEnabled[TARVEX_FUNCTION_COUNT];
  for (UINT32 Function = 0; Function < TARVEX_FUNCTION_COUNT; Function++) {
    // PCI_EXPRESS_LIB_ADDRESS gives an offset into configuration space, 0x1000 per function,
    // without the memory base, so the cast to UINT32 loses nothing.
    TvxFunPciEAddress[Function] = (UINT32)PCI_EXPRESS_LIB_ADDRESS (AsicBus, 0, Function, 0);
    TvxFunEnabled[Function] = (BOOLEAN)(PciExpressRead32 (TvxFunPciEAddress[Function]) != TARVEX_ABSENT_IDENTIFIER);
  }

  DEBUG_CODE_BEGIN ();
  // Functions 0 and 2 must be there; the others, when present, must be what
  // they claim. Function 7 carries no fixed identifier.
  for (UINT32 Function = 0; Function < TARVEX_FUNCTION_COUNT - 1; Function++) {
    // Functions 0 and 2 are compared even when they read as absent, so that a missing one trips
    // the assertion.
    if (Function == 0 || Function == 2 || TvxFunEnabled[Function]) {
      Identifier = PciExpressRead32 (TvxFunPciEAddress[Function]);
      ASSERT (Identifier == ExpectedIdentifier[Function]);
    }
  }
  DEBUG_CODE_END ();

  DEBUG ((DEBUG_INFO, "%a: Initialize TarvexResourceList\n", __func__));
  TARVEX_RESOURCE_NODE *TarvexIoResourceList = AllocateListHead ();
  ASSERT (TarvexIoResourceList != NULL);
  TARVEX_RESOURCE_NODE *TarvexMmioResourceList = AllocateListHead ();
  ASSERT (TarvexMmioResourceList != NULL);
  TARVEX_RESOURCE_NODE *TarvexOpromResourceList = AllocateListHead ();
  ASSERT (TarvexOpromResourceList != NULL);

  // All functions share one list per resource kind, so BARs are ordered by size across the whole
  // ASIC. Since the node inserted last comes first among equal sizes, changing the order of this
  // loop can change the addresses.
  for (UINT32 Function = 0; Function < TARVEX_FUNCTION_COUNT; Function++) {
    if (TvxFunEnabled[Function]) {
      BuildIoResourceList (TvxFunPciEAddress[Function], ListOf (TarvexIoResourceList));
      BuildMmioResourceList (TvxFunPciEAddress[Function], ListOf (TarvexMmioResourceList));
      BuildOpromResourceList (TvxFunPciEAddress[Function], ListOf (TarvexOpromResourceList));
    }
  }

  UINT16 IoWindowBase = PcdGetEx16 (&gTvxAsicTokenSpaceGuid, PcdTarvexIoWindowBase);
  UINT16 NextIo = 0;
  EFI_STATUS Status = AssignTarvexIoResources (IoWindowBase, &NextIo, ListOf (TarvexIoResourceList));
  if (EFI_ERROR (Status)) {
    DEBUG ((DEBUG_ERROR, "%a: AssignTarvexResources I/O Failed, %r\n", __func__, Status));
    ASSERT_EFI_ERROR (Status);
    return Status;
  }

  // Option ROMs first, then the memory BARs, from one window.
  UINT32 MmioWindowBase = PcdGetEx32 (&gTvxAsicTokenSpaceGuid, PcdTarvexMmioWindowBase);
  UINT32 NextMmio = 0;
  // On success NextMmio is the first free address above the ROMs, and it becomes the base for the
  // memory BARs in the next call.
  Status = AssignTarvexMmioResources (MmioWindowBase, &NextMmio, ListOf (TarvexOpromResourceList));
  if (EFI_ERROR (Status)) {
    DEBUG ((DEBUG_ERROR, "%a: AssignTarvexResources Oprom Failed, %r\n", __func__, Status));
    ASSERT_EFI_ERROR (Status);
    return Status;
  }
  // Base is passed by value, so NextMmio can serve as both input and output.
  Status = AssignTarvexMmioResources (NextMmio, &NextMmio, ListOf (TarvexMmioResourceList));
  if (EFI_ERROR (Status)) {
    DEBUG ((DEBUG_ERROR, "EnumerateTarvex: AssignTarvexResources MMIO Failed, %r\n", Status));
    ASSERT_EFI_ERROR (Status);
    return Status;
  }

  // Decoding waits until all three lists have addresses; a function enabled earlier could respond
  // at a stale or unassigned address. The OR keeps command bits that are already set.
  ASSERT (TvxFunEnabled[0]);
  PciExpressOr16 (TvxFunPciEAddress[0] + CommandRegister, CommandDecodeAndMaster);
  if (TvxFunEnabled[1]) {
    PciExpressOr16 (TvxFunPciEAddress[1] + CommandRegister, CommandDecodeAndMaster);
  }
  ASSERT (TvxFunEnabled[2]);
  PciExpressOr16 (TvxFunPciEAddress[2] + CommandRegister, CommandDecodeAndMaster);
  // Functions 4 and 7 keep their command registers as found.
  CONST UINT32 DecodeOnlyFunctions[] = {3, 5, 6};
  for (UINT32 Function : DecodeOnlyFunctions) {
    if (TvxFunEnabled[Function]) {
      PciExpressOr16 (TvxFunPciEAddress[Function] + CommandRegister, CommandDecode);
    }
  }

  if (TvxFunEnabled[2]) {
    // Bit 0 of the ROM BAR enables its decoding, which also needs the memory enable set in the
    // command register above. ROMs of other functions get addresses but are not enabled here.
    PciExpressOr16 (TvxFunPciEAddress[2] + OptionRomRegister, 0x0001);
  }

  // The root port forwards both windows. Each limit is taken from the first
  // free address itself: the I/O window ends with the 4 KB block holding
  // NextIo, the memory window with the 1 MB block holding NextMmio.
  UINTN RootPort = PCI_EXPRESS_LIB_ADDRESS (RootPortBus, RootPortDevice, RootPortFunction, 0);
  IoWindowBase = PcdGetEx16 (&gTvxAsicTokenSpaceGuid, PcdTarvexIoWindowBase);
  MmioWindowBase = PcdGetEx32 (&gTvxAsicTokenSpaceGuid, PcdTarvexMmioWindowBase);
  // The low byte holds the base and the high byte the limit, each with address bits 15:12 in its
  // upper nibble. Base 0x2000 with NextIo 0x2480 gives 0x2020, which forwards 0x2000 to 0x2FFF.
  PciExpressWrite16 (RootPort + IoBaseLimitRegister, (UINT16)(((IoWindowBase >> 8) & 0x00F0) | (NextIo & 0xF000)));
  // The low half holds the base and the high half the limit, in 1 MB steps. Base 0x90000000 with
  // NextMmio 0x90240000 gives 0x90209000, which forwards 0x90000000 to 0x902FFFFF.
  PciExpressWrite32 (RootPort + MemoryBaseLimitRegister, ((MmioWindowBase >> 16) & 0x0000FFF0) | (NextMmio & 0xFFF00000));
  // The ROM and memory BARs were all assigned from the one window above, so the prefetchable
  // window has nothing to forward.
  PciExpressWrite32 (RootPort + PrefetchableBaseLimitRegister, PrefetchableWindowClosed);
  // Matches the forwarded range when the base is aligned to 1 MB: 0x240000 bytes in use give
  // 0x300000. An exact multiple still gains one more block, just as the limit register does.
  Status = PcdSetEx32 (&gTvxAsicTokenSpaceGuid, PcdTarvexMmioWindowSize, (NextMmio - MmioWindowBase + 0x100000) & 0xFFF00000);
  ASSERT_EFI_ERROR (Status);
  // Counted in 1 KB steps, finer than the 4 KB blocks the root port forwards: 0x480 bytes in use
  // give 0x800, and exactly 0x400 also gives 0x800.
  Status = PcdSetEx16 (&gTvxAsicTokenSpaceGuid, PcdTarvexIoWindowSize, (UINT16)((NextIo - IoWindowBase + 0x400) & 0xFC00));
  ASSERT_EFI_ERROR (Status);
  // Comes after the window registers, so that this step does not start forwarding with leftover
  // ranges.
  PciExpressOr16 (RootPort + CommandRegister, CommandDecodeAndMaster);

  FreeTarvexResourceList (ListOf (TarvexIoResourceList));
  FreeTarvexResourceList (ListOf (TarvexMmioResourceList));
  FreeTarvexResourceList (ListOf (TarvexOpromResourceList));
  return EFI_SUCCESS;
}

// Takes the addresses from the hardware rather than from the resource lists, which EnumerateTarvex
// has already freed. Running it before the assignment would publish whatever the BARs held then.
EFI_STATUS SetTarvexResourcePcds (VOID) {
  UINTN AsicBus = FixedPcdGet8 (PcdPciExpressTarvexBus);
  UINTN Fn0Address = PCI_EXPRESS_LIB_ADDRESS (AsicBus, 0, 0, 0);
  UINTN Fn2Address = PCI_EXPRESS_LIB_ADDRESS (AsicBus, 0, 2, 0);

  // The mask clears the low seven bits, including the I/O flag in bit 0: a BAR reading 0x2001
  // gives base 0x2000.
  if (EFI_ERROR (PcdSetEx16 (&gTvxAsicTokenSpaceGuid, PcdTarvexFn0IoBase, PciExpressRead16 (Fn0Address + 0x10) & 0xFF80))) {
    return EFI_ABORTED;
  }
  if (EFI_ERROR (PcdSetEx16 (&gTvxAsicTokenSpaceGuid, PcdTarvexFn2IoBase, PciExpressRead16 (Fn2Address + 0x10) & 0xFF80))) {
    return EFI_ABORTED;
  }
  if (EFI_ERROR (PcdSetEx32 (&gTvxAsicTokenSpaceGuid, PcdTarvexNvramWindowBase,
                             PciExpressRead32 (Fn2Address + TARVEX_FN2_NVRAM_BAR) & 0xFFFFFF80))) {
    return EFI_ABORTED;
  }

  // The bases published below are used together with the fixed sizes, so the module's patchable
  // sizes must agree with them.
  ASSERT (PatchPcdGet32 (PcdNvramVariableStoreSize) == FixedPcdGet32 (PcdFlashNvStorageVariableSize));
  ASSERT (PatchPcdGet32 (PcdNvramVariableStoreFtwQueueSize) == FixedPcdGet32 (PcdFlashNvStorageFtwWorkingSize));
  ASSERT (PatchPcdGet32 (PcdNvramVariableStoreFtwSpareSize) == FixedPcdGet32 (PcdFlashNvStorageFtwSpareSize));

  UINT32 NvramBase = PcdGetEx32 (&gTvxAsicTokenSpaceGuid, PcdTarvexNvramWindowBase);
  // The three store bases are absolute addresses inside the NVRAM window, so they have to be
  // published again whenever that window is reassigned.
  PcdSetEx32 (&gEfiMdeModulePkgTokenSpaceGuid, PcdFlashNvStorageVariableBase,
              NvramBase + FixedPcdGet32 (PcdNvramVariableStoreRegionOffset));
  PcdSetEx32 (&gEfiMdeModulePkgTokenSpaceGuid, PcdFlashNvStorageFtwWorkingBase,
              NvramBase + FixedPcdGet32 (PcdNvramFtwWorkingOffset));
  PcdSetEx32 (&gEfiMdeModulePkgTokenSpaceGuid, PcdFlashNvStorageFtwSpareBase, NvramBase + PatchPcdGet32 (PcdNvramFtwSpareOffset));
  return EFI_SUCCESS;
}
