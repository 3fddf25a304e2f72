// Debug messages and assertions. The library behind this header reports both
// as status codes; which messages pass and what a failed assertion does is
// decided at run time (NVRAM debug-level byte, CMOS debug-mode byte).
//
// ASSERT stringifies its condition after macro expansion, so the text of
// ASSERT (Ptr != NULL) reads "Ptr != ((void *) 0)" and ASSERT (FALSE) reads
// "((BOOLEAN)(0==1))". The blanks are the ones written in the source, which
// clang-format leaves alone inside ASSERT: ASSERT (TarvexDecoding())
// reports "TarvexDecoding()".
#pragma once

#include <Base.h>

#define DEBUG_WARN     0x00000002
#define DEBUG_LOAD     0x00000004
#define DEBUG_FS       0x00000008
#define DEBUG_INFO     0x00000040
#define DEBUG_DISPATCH 0x00000080
#define DEBUG_VARIABLE 0x00000100
#define DEBUG_NET      0x00004000
#define DEBUG_VERBOSE  0x00400000
#define DEBUG_ERROR    0x80000000

VOID EFIAPI DebugPrint (IN UINTN ErrorLevel, IN CONST CHAR8 *Format, ...);
VOID EFIAPI DebugAssert (IN CONST CHAR8 *FileName, IN UINTN LineNumber, IN CONST CHAR8 *Description);
BOOLEAN EFIAPI DebugAssertEnabled (VOID);
BOOLEAN EFIAPI DebugPrintEnabled (VOID);
BOOLEAN EFIAPI DebugCodeEnabled (VOID);

#define _DEBUG_PRINT(Level, ...) DebugPrint (Level, __VA_ARGS__)
#define _ASSERT(Expression)      DebugAssert (__FILE__, __LINE__, #Expression)

// DEBUG ((Level, Format, ...)): a message at Level.
#define DEBUG(Expression)       \
  do {                          \
    if (DebugPrintEnabled ()) { \
      _DEBUG_PRINT Expression;  \
    }                           \
  } while (0)

#define ASSERT(Expression)       \
  do {                           \
    if (DebugAssertEnabled ()) { \
      if (!(Expression)) {       \
        _ASSERT (Expression);    \
      }                          \
    }                            \
  } while (0)

// An assertion of a condition without side effects on a path that runs for
// every register or byte moved (alignments, identifiers, bounds): the
// condition is tested first and the debug switch is asked only when it
// fails, so that a condition that holds costs a comparison and no call.
// What it reports is ASSERT's (the same file, line and text, and nothing
// when assertions are disabled). A condition that reads hardware or calls
// a routine stays in ASSERT, which evaluates it only when assertions are
// enabled.
#define ASSERT_PURE(Expression)                   \
  do {                                            \
    if (!(Expression) && DebugAssertEnabled ()) { \
      _ASSERT (Expression);                       \
    }                                             \
  } while (0)

// An assertion whose text is given apart from its condition, for texts
// that name what the condition spells otherwise (a parameter's name, a PCD).
#define ASSERT_TEXT(Expression, Text)             \
  do {                                            \
    if (DebugAssertEnabled () && !(Expression)) { \
      DebugAssert (__FILE__, __LINE__, Text);     \
    }                                             \
  } while (0)

// A status that must not fail: its name at the error level, then the
// assertion "!EFI_ERROR (Status)". The status is tested before the debug
// switch is asked, so that a status that holds costs a comparison and no
// call; it is read more than once, so pass a variable, not a call.
#define ASSERT_EFI_ERROR(StatusParameter)                                           \
  do {                                                                              \
    if (EFI_ERROR (StatusParameter) && DebugAssertEnabled ()) {                     \
      DEBUG ((DEBUG_ERROR, "\nASSERT_EFI_ERROR (Status = %r)\n", StatusParameter)); \
      DebugAssert (__FILE__, __LINE__, "!EFI_ERROR (Status)");                      \
    }                                                                               \
  } while (0)

// Code that runs only when debug code is enabled:
//   DEBUG_CODE_BEGIN (); ... DEBUG_CODE_END ();
#define DEBUG_CODE_BEGIN()     \
  do {                         \
    if (DebugCodeEnabled ()) { \
    UINT8 __DebugCodeLocal
#define DEBUG_CODE_END()   \
  __DebugCodeLocal = 0;    \
  (VOID) __DebugCodeLocal; \
  }                        \
  }                        \
  while (0)
