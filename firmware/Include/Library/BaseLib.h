// Base library: ASCII and UTF-16 strings, doubly linked lists, bit fields,
// BCD, checksums, and the two processor operations (dead loop, breakpoint).
#pragma once

#include <Base.h>

// Strings. Lengths exclude the terminating NUL; sizes include it.
UINTN EFIAPI AsciiStrLen (IN CONST CHAR8 *String);
UINTN EFIAPI AsciiStrSize (IN CONST CHAR8 *String);
INTN EFIAPI AsciiStrCmp (IN CONST CHAR8 *FirstString, IN CONST CHAR8 *SecondString);
INTN EFIAPI AsciiStrnCmp (IN CONST CHAR8 *FirstString, IN CONST CHAR8 *SecondString, IN UINTN Length);
// Copies Source with its NUL into Destination, which must be large enough.
CHAR8 *EFIAPI AsciiStrCpy (OUT CHAR8 *Destination, IN CONST CHAR8 *Source);
UINTN EFIAPI StrLen (IN CONST CHAR16 *String);
UINTN EFIAPI StrSize (IN CONST CHAR16 *String);

// Doubly linked lists with a head entry; an empty list's head links to itself.
LIST_ENTRY *EFIAPI InitializeListHead (IN OUT LIST_ENTRY *ListHead);
LIST_ENTRY *EFIAPI InsertHeadList (IN OUT LIST_ENTRY *ListHead, IN OUT LIST_ENTRY *Entry);
LIST_ENTRY *EFIAPI InsertTailList (IN OUT LIST_ENTRY *ListHead, IN OUT LIST_ENTRY *Entry);
LIST_ENTRY *EFIAPI GetFirstNode (IN CONST LIST_ENTRY *List);
LIST_ENTRY *EFIAPI GetNextNode (IN CONST LIST_ENTRY *List, IN CONST LIST_ENTRY *Node);
BOOLEAN EFIAPI IsListEmpty (IN CONST LIST_ENTRY *ListHead);
// TRUE when Node is the list head itself (the walk has gone all the way round).
BOOLEAN EFIAPI IsNull (IN CONST LIST_ENTRY *List, IN CONST LIST_ENTRY *Node);
// TRUE when Node is the last entry before the head.
BOOLEAN EFIAPI IsNodeAtEnd (IN CONST LIST_ENTRY *List, IN CONST LIST_ENTRY *Node);
// Exchanges the places of two entries of one list; returns SecondEntry.
LIST_ENTRY *EFIAPI SwapListEntries (IN OUT LIST_ENTRY *FirstEntry, IN OUT LIST_ENTRY *SecondEntry);
// Unlinks Entry; returns the entry that followed it.
LIST_ENTRY *EFIAPI RemoveEntryList (IN CONST LIST_ENTRY *Entry);

// Bits StartBit..EndBit (inclusive, 0-31) of Operand, shifted down to bit 0.
UINT32 EFIAPI BitFieldRead32 (IN UINT32 Operand, IN UINTN StartBit, IN UINTN EndBit);

// BCD: DecimalToBcd8 takes 0-99; BcdToDecimal8 takes two valid BCD digits.
UINT8 EFIAPI DecimalToBcd8 (IN UINT8 Value);
UINT8 EFIAPI BcdToDecimal8 (IN UINT8 Value);

// The byte that makes the 8-bit sum of Buffer and itself zero.
UINT8 EFIAPI CalculateCheckSum8 (IN CONST UINT8 *Buffer, IN UINTN Length);
UINT8 EFIAPI CalculateSum8 (IN CONST UINT8 *Buffer, IN UINTN Length);

// Processor operations (platform layer). CpuDeadLoop spins until a debugger
// releases it; CpuBreakpoint executes a software breakpoint.
VOID EFIAPI CpuDeadLoop (VOID);
VOID EFIAPI CpuBreakpoint (VOID);
