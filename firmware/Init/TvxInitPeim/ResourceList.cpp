// BAR discovery: sizes the BARs of one ASIC function into three sorted
// lists (I/O, memory, option ROM) and later hands out addresses from a
// window, each BAR aligned to its own size, largest first.
//
// Sizing writes all ones into a BAR and reads back the size mask; the BAR's
// old contents are not kept, the command register is not touched, and every
// BAR is an independent 32-bit register.
#include "Init/TvxInitPeim/Enumerate.h"

#include <Library/BaseLib.h>
#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/PciExpressLib.h>

namespace {

constexpr UINT32 FirstBarOffset = 0x10;
constexpr UINT32 BarCount = 6;
constexpr UINT32 OptionRomBarOffset = 0x30;
// BAR 1 of function 2 decodes less than it needs: it is always given 4 KB.
constexpr UINT32 Fn2SmallBarOffset = 0x14;
constexpr UINT32 Fn2SmallBarSize = 0x1000;

TARVEX_RESOURCE_NODE *NodeOf (LIST_ENTRY *Link) {
  return BASE_CR (Link, TARVEX_RESOURCE_NODE, Link);
}

UINT32 SizeBar (UINT32 BarAddress, UINT32 SizingPattern) {
  PciExpressWrite32 (BarAddress, SizingPattern);
  return PciExpressRead32 (BarAddress);
}

}  // namespace

EFI_STATUS InsertTarvexResourceNode (IN UINT32 BarAddress, IN UINT32 Size, IN UINT32 BarFlags, IN LIST_ENTRY *List) {
  if (List == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  TARVEX_RESOURCE_NODE *Node = (TARVEX_RESOURCE_NODE *)AllocateZeroPool (sizeof (TARVEX_RESOURCE_NODE));
  if (Node == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  Node->BarAddress = BarAddress;
  Node->Size = Size;
  Node->BarFlags = BarFlags;
  Node->Base = 0;

  // In at the head, then one place towards the tail while the next node is
  // larger: the list stays sorted and equal sizes keep the newest first.
  InsertHeadList (List, &Node->Link);
  while (!IsNodeAtEnd (List, &Node->Link)) {
    TARVEX_RESOURCE_NODE *Next = NodeOf (GetNextNode (List, &Node->Link));
    if (Node->Size >= Next->Size) {
      break;
    }
    SwapListEntries (&Node->Link, &Next->Link);
  }
  return EFI_SUCCESS;
}

namespace {

// What tells the I/O BARs of a function from its memory BARs, and how each
// kind is decoded and reported.
typedef struct {
  CONST CHAR8 *Caller;        // the builder's name, for its messages
  BOOLEAN Io;                 // I/O BARs (bit 0 set) or memory BARs
  CONST CHAR8 *FoundFormat;   // "%a: Found ... BAR[%d], size = %x, Flags = %x\n"
  CONST CHAR8 *FailedFormat;  // "%a: InsertTarvexResourceNode(...) Failed, %r\n"
} BAR_KIND;

// Sizes each of the six BARs of the function at PciAddress and records
// those of Kind in List.
EFI_STATUS BuildBarList (UINT32 PciAddress, LIST_ENTRY *List, CONST BAR_KIND &Kind) {
  if (List == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  DEBUG ((DEBUG_INFO, "%a: Working on Tarvex PCI Device %08x\n", Kind.Caller, PciAddress));
  for (UINT32 Index = 0; Index < BarCount; Index++) {
    UINT32 BarOffset = FirstBarOffset + 4 * Index;
    UINT32 BarAddress = PciAddress + BarOffset;
    UINT32 ReadBack = SizeBar (BarAddress, 0xFFFFFFFF);
    if (ReadBack == 0 || ((ReadBack & BIT0) != 0) != (Kind.Io != FALSE)) {
      continue;
    }
    UINT32 Size;
    UINT32 BarFlags;
    if (Kind.Io) {
      // I/O space is 16 bits wide.
      Size = (~(ReadBack & 0xFFFFFFFC) + 1) & 0xFFFF;
      BarFlags = ReadBack & 0x3;
    } else {
      // A memory BAR smaller than 128 bytes is recorded as 128 bytes.
      Size = ~(ReadBack & 0xFFFFFF80) + 1;
      BarFlags = ReadBack & 0x7F;
      if (((PciAddress >> 12) & 0x7) == 2 && BarOffset == Fn2SmallBarOffset) {
        Size = Fn2SmallBarSize;
      }
    }
    DEBUG ((DEBUG_INFO, Kind.FoundFormat, Kind.Caller, Index, Size, BarFlags));
    EFI_STATUS Status = InsertTarvexResourceNode (BarAddress, Size, BarFlags, List);
    if (EFI_ERROR (Status)) {
      DEBUG ((DEBUG_ERROR, Kind.FailedFormat, Kind.Caller, Status));
      ASSERT_EFI_ERROR (Status);
      return Status;
    }
  }
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS BuildIoResourceList (IN UINT32 PciAddress, IN LIST_ENTRY *List) {
  static constexpr BAR_KIND IoBars = {"BuildIoResourceList", TRUE, "%a: Found I/O    BAR[%d], size = %x, Flags = %x\n",
                                      "%a: InsertTarvexResourceNode(IONode) Failed, %r\n"};
  return BuildBarList (PciAddress, List, IoBars);
}

EFI_STATUS BuildMmioResourceList (IN UINT32 PciAddress, IN LIST_ENTRY *List) {
  static constexpr BAR_KIND MemoryBars = {"BuildMmioResourceList", FALSE, "%a: Found memory BAR[%d], size = %x, Flags = %x\n",
                                          "%a: InsertTarvexResourceNode(MemoryNode) Failed, %r\n"};
  return BuildBarList (PciAddress, List, MemoryBars);
}

EFI_STATUS BuildOpromResourceList (IN UINT32 PciAddress, IN LIST_ENTRY *List) {
  if (List == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  DEBUG ((DEBUG_INFO, "%a: Working on Tarvex PCI Device %08x\n", __func__, PciAddress));
  // Bit 0, the decode enable, stays clear while sizing.
  UINT32 BarAddress = PciAddress + OptionRomBarOffset;
  UINT32 ReadBack = SizeBar (BarAddress, 0xFFFFFFFE);
  if (ReadBack == 0) {
    return EFI_SUCCESS;
  }
  UINT32 Size = ~(ReadBack & 0xFFFFF800) + 1;
  DEBUG ((DEBUG_INFO, "%a: Found OpRom BAR, size = %x, Flags = %x\n", __func__, Size, 0));
  EFI_STATUS Status = InsertTarvexResourceNode (BarAddress, Size, 0, List);
  if (EFI_ERROR (Status)) {
    DEBUG ((DEBUG_ERROR, "%a: InsertTarvexResourceNode(MemoryNode) Failed, %r\n", __func__, Status));
    ASSERT_EFI_ERROR (Status);
    return Status;
  }
  return EFI_SUCCESS;
}

namespace {

// Hands out addresses from Base, in list order, each aligned to its BAR's
// size, in the arithmetic of the address space (16 bits for I/O, 32 for
// memory; overflow wraps). *Next is the first free address afterwards.
template <typename Address>
EFI_STATUS AssignResources (Address Base, Address *Next, LIST_ENTRY *List, BOOLEAN Io, CONST CHAR8 *Caller, CONST CHAR8 *Format) {
  if (Next == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *Next = Base;
  if (List == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  for (LIST_ENTRY *Link = GetFirstNode (List); !IsNull (List, Link); Link = GetNextNode (List, Link)) {
    TARVEX_RESOURCE_NODE *Node = NodeOf (Link);
    ASSERT (((Node->BarFlags & BIT0) != 0) == (Io != FALSE));
    Address Mask = (Address)(Node->Size - 1);
    if ((*Next & Mask) != 0) {
      *Next = (Address)((*Next & (Address)~Mask) + Node->Size);
    }
    DEBUG ((DEBUG_INFO, Format, Caller, Node->BarAddress, *Next));
    // An aligned address leaves an option ROM's enable bit clear.
    PciExpressWrite32 (Node->BarAddress, *Next);
    Node->Base = *Next;
    *Next = (Address)(*Next + Node->Size);
  }
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS AssignTarvexIoResources (IN UINT16 Base, OUT UINT16 *Next, IN LIST_ENTRY *List) {
  return AssignResources<UINT16> (Base, Next, List, TRUE, "AssignTarvexIoResources", "%a: Assigning I/O    BAR %x = %x\n");
}

EFI_STATUS AssignTarvexMmioResources (IN UINT32 Base, OUT UINT32 *Next, IN LIST_ENTRY *List) {
  return AssignResources<UINT32> (Base, Next, List, FALSE, "AssignTarvexMmioResources", "%a: Assigning memory BAR %x = %x\n");
}

EFI_STATUS FreeTarvexResourceList (IN LIST_ENTRY *List) {
  ASSERT (List != NULL);
  if (List == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  while (!IsListEmpty (List)) {
    LIST_ENTRY *Node = GetFirstNode (List);
    ASSERT (Node != NULL);
    RemoveEntryList (Node);
    FreePool (NodeOf (Node));
  }
  return EFI_SUCCESS;
}
