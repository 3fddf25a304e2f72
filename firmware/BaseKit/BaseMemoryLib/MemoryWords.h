// What the memory routines share to move a word at a time: the word (as wide
// as UINTN, through a type that may alias any object, so that a word access
// to a byte buffer is well defined) and the alignment tests. A word is only
// ever read or written at an address aligned to its size, so the routines are
// correct on any processor, not only on those that forgive unaligned loads.
#pragma once

#include <Base.h>

typedef UINTN __attribute__ ((may_alias)) MEMORY_WORD;

#define MEMORY_WORD_SIZE sizeof (MEMORY_WORD)

// TRUE when Address is aligned to a word.
inline BOOLEAN MemoryWordAligned (IN CONST VOID *Address) {
  return (BOOLEAN)(((UINTN)Address & (MEMORY_WORD_SIZE - 1)) == 0);
}

// TRUE when the two addresses sit at the same offset within a word, so that
// aligning one aligns both.
inline BOOLEAN MemoryWordsLineUp (IN CONST VOID *First, IN CONST VOID *Second) {
  return (BOOLEAN)((((UINTN)First ^ (UINTN)Second) & (MEMORY_WORD_SIZE - 1)) == 0);
}

// Value in every byte of a word.
inline UINTN MemoryWordOfBytes (IN UINT8 Value) {
  return ((UINTN)-1 / 0xFF) * Value;
}
