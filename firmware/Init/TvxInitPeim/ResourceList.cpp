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

EFI_STATUS BuildIoResourceList (IN UINT32 PciAddress, IN LIST_ENTRY *List) {
  if (List == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  DEBUG ((DEBUG_INFO, "%a: Working on Tarvex PCI Device %08x\n", __func__, PciAddress));
  for (UINT32 Index = 0; Index < BarCount; Index++) {
    UINT32 BarAddress = PciAddress + FirstBarOffset + 4 * Index;
    UINT32 ReadBack = SizeBar (BarAddress, 0xFFFFFFFF);
    if (ReadBack == 0 || (ReadBack & BIT0) == 0) {
      continue;
    }
    // I/O space is 16 bits wide.
    UINT32 Size = (~(ReadBack & 0xFFFFFFFC) + 1) & 0xFFFF;
    UINT32 BarFlags = ReadBack & 0x3;
    DEBUG ((DEBUG_INFO, "%a: Found I/O    BAR[%d], size = %x, Flags = %x\n", __func__, Index, Size, BarFlags));
    EFI_STATUS Status = InsertTarvexResourceNode (BarAddress, Size, BarFlags, List);
    if (EFI_ERROR (Status)) {
      DEBUG ((DEBUG_ERROR, "%a: InsertTarvexResourceNode(IONode) Failed, %r\n", __func__, Status));
      ASSERT_EFI_ERROR (Status);
      return Status;
    }
  }
  return EFI_SUCCESS;
}

EFI_STATUS BuildMmioResourceList (IN UINT32 PciAddress, IN LIST_ENTRY *List) {
  if (List == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  DEBUG ((DEBUG_INFO, "%a: Working on Tarvex PCI Device %08x\n", __func__, PciAddress));
  for (UINT32 Index = 0; Index < BarCount; Index++) {
    UINT32 BarOffset = FirstBarOffset + 4 * Index;
    UINT32 BarAddress = PciAddress + BarOffset;
    UINT32 ReadBack = SizeBar (BarAddress, 0xFFFFFFFF);
    if (ReadBack == 0 || (ReadBack & BIT0) != 0) {
      continue;
    }
    // A memory BAR smaller than 128 bytes is recorded as 128 bytes.
    UINT32 Size = ~(ReadBack & 0xFFFFFF80) + 1;
    UINT32 BarFlags = ReadBack & 0x7F;
    if (((PciAddress >> 12) & 0x7) == 2 && BarOffset == Fn2SmallBarOffset) {
      Size = Fn2SmallBarSize;
    }
    DEBUG ((DEBUG_INFO, "%a: Found memory BAR[%d], size = %x, Flags = %x\n", __func__, Index, Size, BarFlags));
    EFI_STATUS Status = InsertTarvexResourceNode (BarAddress, Size, BarFlags, List);
    if (EFI_ERROR (Status)) {
      DEBUG ((DEBUG_ERROR, "%a: InsertTarvexResourceNode(MemoryNode) Failed, %r\n", __func__, Status));
      ASSERT_EFI_ERROR (Status);
      return Status;
    }
  }
  return EFI_SUCCESS;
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

EFI_STATUS AssignTarvexIoResources (IN UINT16 Base, OUT UINT16 *Next, IN LIST_ENTRY *List) {
  if (Next == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *Next = Base;
  if (List == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  for (LIST_ENTRY *Link = GetFirstNode (List); !IsNull (List, Link); Link = GetNextNode (List, Link)) {
    TARVEX_RESOURCE_NODE *Node = NodeOf (Link);
    ASSERT ((Node->BarFlags & BIT0) != 0);
    UINT16 Mask = (UINT16)(Node->Size - 1);
    if ((*Next & Mask) != 0) {
      *Next = (UINT16)((*Next & ~Mask) + Node->Size);
    }
    DEBUG ((DEBUG_INFO, "%a: Assigning I/O    BAR %x = %x\n", __func__, Node->BarAddress, *Next));
    PciExpressWrite32 (Node->BarAddress, *Next);
    Node->Base = *Next;
    *Next = (UINT16)(*Next + Node->Size);
  }
  return EFI_SUCCESS;
}

EFI_STATUS AssignTarvexMmioResources (IN UINT32 Base, OUT UINT32 *Next, IN LIST_ENTRY *List) {
  if (Next == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *Next = Base;
  if (List == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  for (LIST_ENTRY *Link = GetFirstNode (List); !IsNull (List, Link); Link = GetNextNode (List, Link)) {
    TARVEX_RESOURCE_NODE *Node = NodeOf (Link);
    ASSERT ((Node->BarFlags & BIT0) == 0);
    UINT32 Mask = Node->Size - 1;
    if ((*Next & Mask) != 0) {
      *Next = (*Next & ~Mask) + Node->Size;
    }
    DEBUG ((DEBUG_INFO, "%a: Assigning memory BAR %x = %x\n", __func__, Node->BarAddress, *Next));
    // An aligned address leaves an option ROM's enable bit clear.
    PciExpressWrite32 (Node->BarAddress, *Next);
    Node->Base = *Next;
    *Next += Node->Size;
  }
  return EFI_SUCCESS;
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
