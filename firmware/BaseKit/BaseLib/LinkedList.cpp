// Doubly linked lists threaded through LIST_ENTRY fields.
//
// A list is a head entry plus the entries linked in a ring through it; an
// empty list's head links to itself in both directions. The routines trust
// the links they are given: they are for lists the firmware built itself.
#include <Library/BaseLib.h>

// Makes ListHead an empty list; returns ListHead.
LIST_ENTRY *EFIAPI InitializeListHead (IN OUT LIST_ENTRY *ListHead) {
  ListHead->ForwardLink = ListHead;
  ListHead->BackLink = ListHead;
  return ListHead;
}

// Links Entry in right after ListHead, as the first entry; returns ListHead.
LIST_ENTRY *EFIAPI InsertHeadList (IN OUT LIST_ENTRY *ListHead, IN OUT LIST_ENTRY *Entry) {
  Entry->ForwardLink = ListHead->ForwardLink;
  Entry->BackLink = ListHead;
  ListHead->ForwardLink->BackLink = Entry;
  ListHead->ForwardLink = Entry;
  return ListHead;
}

// Links Entry in right before ListHead, as the last entry; returns ListHead.
LIST_ENTRY *EFIAPI InsertTailList (IN OUT LIST_ENTRY *ListHead, IN OUT LIST_ENTRY *Entry) {
  Entry->ForwardLink = ListHead;
  Entry->BackLink = ListHead->BackLink;
  ListHead->BackLink->ForwardLink = Entry;
  ListHead->BackLink = Entry;
  return ListHead;
}

// The first entry of List, or List itself when it is empty.
LIST_ENTRY *EFIAPI GetFirstNode (IN CONST LIST_ENTRY *List) {
  return List->ForwardLink;
}

// The entry after Node; List itself once Node is the last entry.
LIST_ENTRY *EFIAPI GetNextNode (IN CONST LIST_ENTRY *List, IN CONST LIST_ENTRY *Node) {
  (VOID) List;
  return Node->ForwardLink;
}

// TRUE when ListHead has no entries.
BOOLEAN EFIAPI IsListEmpty (IN CONST LIST_ENTRY *ListHead) {
  return (BOOLEAN)(ListHead->ForwardLink == ListHead);
}

// TRUE when Node is the head of List, that is when a walk has come round.
BOOLEAN EFIAPI IsNull (IN CONST LIST_ENTRY *List, IN CONST LIST_ENTRY *Node) {
  return (BOOLEAN)(Node == List);
}

// TRUE when Node is an entry of List (not its head) and the last one.
BOOLEAN EFIAPI IsNodeAtEnd (IN CONST LIST_ENTRY *List, IN CONST LIST_ENTRY *Node) {
  return (BOOLEAN)(Node != List && Node->ForwardLink == List);
}

// Unlinks Entry from its list; returns the entry that followed it. Entry's
// own links are left as they were.
LIST_ENTRY *EFIAPI RemoveEntryList (IN CONST LIST_ENTRY *Entry) {
  LIST_ENTRY *Next = Entry->ForwardLink;
  LIST_ENTRY *Previous = Entry->BackLink;
  Previous->ForwardLink = Next;
  Next->BackLink = Previous;
  return Next;
}

// Exchanges the places of FirstEntry and SecondEntry, two entries of one
// list, adjacent in either order or apart; returns SecondEntry.
LIST_ENTRY *EFIAPI SwapListEntries (IN OUT LIST_ENTRY *FirstEntry, IN OUT LIST_ENTRY *SecondEntry) {
  if (FirstEntry == SecondEntry) {
    return SecondEntry;
  }

  // FirstEntry's place is remembered by the entry before it.
  LIST_ENTRY *FirstPlace = FirstEntry->BackLink;
  RemoveEntryList (FirstEntry);
  if (FirstPlace == SecondEntry) {
    // SecondEntry came right before FirstEntry: put FirstEntry before it.
    InsertTailList (SecondEntry, FirstEntry);
    return SecondEntry;
  }

  // FirstEntry takes SecondEntry's place, then SecondEntry goes where
  // FirstEntry was (this also covers FirstEntry right before SecondEntry).
  InsertHeadList (SecondEntry, FirstEntry);
  RemoveEntryList (SecondEntry);
  InsertHeadList (FirstPlace, SecondEntry);
  return SecondEntry;
}
