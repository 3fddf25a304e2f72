// The EV store kept in the NVRAM's EV area and shared with the management
// processor: its record routines, its checksum word and the claim handshake.
// The EvAccessPpi members are thin wrappers around EvStoreGet, EvStoreSet
// and EvStoreWrite. Every routine that touches NVRAM takes the Fn0NvramPpi it
// goes through as its first argument and reads nothing it does not need:
// positions are recomputed from NVRAM on every call.
//
// Records are stored top-down from 0xFFFF. A record at location P (its top
// byte) reads, going down: the name length N, the N name characters, the
// value size S (low byte first), then the S value bytes, last byte lowest.
// The checksum word sits at the area's lower bound L; records may reach down
// to L + 2.
#pragma once

#include <Ppi/EvAccess.h>
#include <Ppi/TvxFn0Nvram.h>

// NVRAM offsets of the store.
#define EV_AREA_TOP            0xFFFF  // location of the first record
#define EV_STORE_FLAGS_OFFSET  0x0002  // bit 0: EV_STORE_BUSY
#define EV_AREA_SIZE_OFFSET    0x0014  // UINT32 size of the area in use
#define EV_REQUEST_FLAG_OFFSET 0x0373  // 1 while the BIOS holds the store

#define EV_STORE_BUSY    BIT0
#define EV_MIN_AREA_SIZE 0x10
// Names are 1 to 254 characters: the length byte holds the name's length,
// and both 0x00 and 0xFF mean that no record starts there.
#define EV_MAX_NAME 254

// Upper-cases ASCII letters of Name in place; other bytes are not written.
// Returns 0.
UINTN EvUpperCase (IN OUT CHAR8 *Name);

// The area's lower bound L = 0x10000 - size word, or 0 when the size word
// cannot be read or lies outside 0x10-0xF000: the store is then unavailable.
UINTN EvAreaLowerBound (IN CONST TVX_FN0_NVRAM_PPI *Ppi);

// Size of the record at *Location, or 0 when no record starts there (a
// length byte of 0x00 or 0xFF, a failed read) or the record would reach
// outside the area.
UINTN EvRecordSize (IN CONST TVX_FN0_NVRAM_PPI *Ppi, IN UINTN *Location);

// Moves *Location to the record below; EFI_NOT_FOUND at the end of the list.
EFI_STATUS EvNext (IN CONST TVX_FN0_NVRAM_PPI *Ppi, IN OUT UINTN *Location);

// Searches the list for Name (exact, case-sensitive). Found: EFI_SUCCESS with
// the record's location, the top of its value and the value's size. Not
// found: EFI_NOT_FOUND with *Location where a new record would go (the end
// of the list; a corrupt record ends it) and the other two 0. EFI_NOT_READY
// when the store is unavailable. Reads only inside the area.
EFI_STATUS EvFind (IN CONST TVX_FN0_NVRAM_PPI *Ppi, IN CONST CHAR8 *Name, OUT UINTN *Location, OUT UINTN *DataTop,
                   OUT UINTN *DataSize);

// Writes one record at Location, a byte at a time. A failed write is
// asserted, ends the record there and is returned; the caller has checked
// the space.
EFI_STATUS EvWriteRecord (IN CONST TVX_FN0_NVRAM_PPI *Ppi, IN CONST CHAR8 *Name, IN UINTN Location, IN UINTN Size,
                          IN CONST VOID *Data);

// Removes the record at *Location and closes the gap at once: the records
// below move up by its size, and the bytes freed at the bottom (and the old
// end byte) become 0. Stops at the first failed access and returns it.
EFI_STATUS EvDelete (IN CONST TVX_FN0_NVRAM_PPI *Ppi, IN UINTN *Location);

// Rewrites the checksum word at L so that it and the bytes L + 3 ... 0xFFFF
// sum to 0 modulo 0x10000. EFI_NOT_READY, writing nothing, when the store is
// unavailable; otherwise EFI_SUCCESS (failed accesses are asserted).
EFI_STATUS EvUpdateChecksum (IN CONST TVX_FN0_NVRAM_PPI *Ppi);

// Reverses Size bytes of Buffer in place.
VOID ReverseBuffer (IN UINTN Size, IN OUT UINT8 *Buffer);

// Takes the store from the management processor: sets the request flag
// (NVRAM 0x373, through the configuration port) and polls the busy register
// (function-0 I/O offset 0xE1) every millisecond until it reads 0. TRUE when
// it did; FALSE after PcdEvLockRetryCount polls, with the request flag
// cleared again and an assertion.
BOOLEAN EvStoreClaim (VOID);
// Hands the store back: writes 0 to the busy register, clears the request
// flag.
VOID EvStoreRelease (VOID);

// EvGet, EvSet and ZtEvWrite through Ppi (see EvAccess.h). Beyond the members'
// contract: a NULL Name or DataSize, a name that is empty or longer than 254
// characters, and a NULL Data with a nonzero *DataSize (EvGet) are refused
// with EFI_INVALID_PARAMETER before any access.
EFI_STATUS EvStoreGet (IN CONST TVX_FN0_NVRAM_PPI *Ppi, IN OUT CHAR8 *Name, IN OUT UINTN *DataSize, OUT VOID *Data);
EFI_STATUS EvStoreSet (IN CONST TVX_FN0_NVRAM_PPI *Ppi, IN OUT CHAR8 *Name, IN OUT UINTN *DataSize, IN VOID *Data);
EFI_STATUS EvStoreWrite (IN CONST TVX_FN0_NVRAM_PPI *Ppi, IN OUT CHAR8 *Name, IN OUT UINTN *DataSize, IN VOID *Data);

// The name of the record at Location, NUL-terminated, into Name (at least
// 256 bytes: a corrupt store may hold a length byte of 0xFE or less), for walks over the whole list. EFI_NOT_FOUND when
// no record lies there.
EFI_STATUS EvRecordName (IN CONST TVX_FN0_NVRAM_PPI *Ppi, IN UINTN Location, OUT CHAR8 *Name);

// One NVRAM byte through Ppi.
EFI_STATUS EvReadByte (IN CONST TVX_FN0_NVRAM_PPI *Ppi, IN UINTN Offset, OUT UINT8 *Byte);
EFI_STATUS EvWriteByte (IN CONST TVX_FN0_NVRAM_PPI *Ppi, IN UINTN Offset, IN UINT8 Byte);
