// The NVRAM configuration checks below the configuration flow: the marks of
// an initialised NVRAM (signatures), the identity fields of the read-only
// region, the password records of the hidden region, the default images in
// flash and the CRC-32 they share with the variable store.
//
// Every NVRAM access goes through Fn2NvramPpi (the linear window); the
// region locks in force when each routine runs are the caller's, and the
// ASIC refuses writes to a locked region.
#pragma once

#include <Library/DebugLib.h>
#include <Ppi/DeviceConfig.h>
#include <Ppi/EvAccess.h>
#include <Ppi/TvxFn0.h>
#include <Ppi/TvxFn2Nvram.h>

// NVRAM fields, as offsets of the linear window. Hidden-region fields are
// relative to PcdHiddenNvramOffset, read-only-region fields to
// PcdReadOnlyNvramOffset.
#define NVRAM_REQUEST_OFFSET           0x0002  // configuration request byte
#define NVRAM_UDD_ERASED_OFFSET        0x0006  // 1: the user-defined defaults are not to be applied
#define NVRAM_PRESERVED_END            0x0010  // bytes below are kept by the default configuration
#define NVRAM_EV_AREA_OFFSET_FIELD     0x0010  // UINT32 offset of the EV area
#define NVRAM_EV_AREA_SIZE_FIELD       0x0014  // UINT32 size of the EV area in use
#define NVRAM_BUILD_SETTING_1          0x0018  // UINT32, written 0x50000
#define NVRAM_BUILD_SETTING_2          0x001C  // UINT32, written 0x10000
#define NVRAM_COLD_BOOT_OFFSET         0x0039  // bit 0: one cold boot requested
#define NVRAM_SWITCH6_STATE_OFFSET     0x0046  // 0x80 after switch 6 was found set
#define NVRAM_TIMEZONE_OFFSET          0x0340  // UINT32 Timezone/DST, kept by the default configuration
#define NVRAM_CRITICAL_SECTION_OFFSET  0x0373  // nonzero: power was lost while the BIOS held the EV store
#define NVRAM_SIGNATURE_OFFSET         0x004C  // "KVR" and a NUL
#define HIDDEN_MANUFACTURER_OFFSET     0x0100  // "Vantor Systems Corporation" and a NUL
#define READ_ONLY_PHYSICAL_PRESENCE    0x00C0  // nonzero: user physical presence asserted
#define READ_ONLY_SEC_SIGNATURE_OFFSET 0x00C1  // "$SEC", no NUL
#define READ_ONLY_SEC_COMPANION_OFFSET 0x00C5  // cleared together with "$SEC"
#define READ_ONLY_ASSET_TAG_OFFSET     0x0040  // 33 bytes
#define READ_ONLY_ASSET_TAG_LENGTH     33
#define READ_ONLY_ASSET_TAG_CHECKSUM   0x0061  // UINT16, little-endian
#define READ_ONLY_ASSET_TAG_SIGNATURE  0x0063  // "$ASS", no NUL
#define READ_ONLY_ASSET_TAG_BLOCK      48      // the asset tag with its checksum and signature
#define READ_ONLY_VARIABLE_STORE_RESET 0x00C6  // 1 once the UEFI variable store has been rebuilt

// Bits of the configuration request byte.
#define NVRAM_REQUEST_CORRUPTED     BIT0  // EV_STORE_BUSY found set here: the NVRAM is marked corrupted
#define NVRAM_REQUEST_RESET         BIT5  // configuration reset, the UEFI variable store kept
#define NVRAM_REQUEST_RESET_REBUILD BIT6  // configuration reset with the UEFI variable store rebuilt
#define NVRAM_REQUEST_DEFAULTS_DONE 0x10  // the byte as the default configuration leaves it

// Signatures of the default images in flash, compared as little-endian
// UINT32 values.
#define DEFAULT_IMAGE_NVRAM_SIGNATURE     0x48564E24  // "$NVH"
#define DEFAULT_IMAGE_EV_SIGNATURE        0x53564524  // "$EVS"
#define DEFAULT_IMAGE_ASSET_TAG_SIGNATURE 0x54534124  // "$AST"

// --- Signatures ------------------------------------------------------------

// TRUE when NVRAM offset 0x4C holds "KVR" and its NUL.
BOOLEAN NvramSignatureValid (IN CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi);
// TRUE when the hidden region holds the manufacturer string with its NUL
// (a locked hidden region reads 0xFF and never does).
BOOLEAN HiddenNvramSignatureValid (IN CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi);
// TRUE when the read-only region holds "$SEC".
BOOLEAN SecSignatureValid (IN CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi);
// Write the NVRAM signature (respectively the manufacturer string), then
// assert that it reads back.
VOID SetNvramSignature (IN CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi);
VOID SetHiddenNvramSignature (IN CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi);
// Zeroes the four bytes of the NVRAM signature.
VOID InvalidateNvramSignature (IN CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi);

// --- Identity fields (read-only region, which must be open) ---------------

// Each checks one field's 16-bit checksum and, when it does not hold,
// zeroes the field with its checksum and what follows up to the end of its
// block (product ID and serial number 32 bytes, asset tag 48 with its
// "$ASS" signature, permanent storage field 80).
VOID ValidateProductId (IN CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi);
VOID ValidateSerialNumber (IN CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi);
VOID ValidateAssetTag (IN CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi);
VOID ValidatePsf (IN CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi);
// Clears the "$SEC" field (and the byte after it) of an NVRAM that has no
// NVRAM signature and whose "$SEC" field does not hold "$SEC".
VOID ClearSecureBootSignature (IN CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi);
// At the end of a default configuration, with the read-only region locked:
// unless the asset tag carries "$ASS", rewrites it from the "$AST" image of
// the user-defined defaults (UseUserDefaults) or of the default binary (when
// present), or with zeros, opening the read-only region around the writes.
// EvAccessPpi is not used.
VOID HandleAssetTagDeleting (IN CONST EV_ACCESS_PPI *EvAccessPpi, IN CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi,
                             IN BOOLEAN UseUserDefaults);

// --- Password records (hidden region, which must be open) -----------------

// Erases both records when neither signature is valid; else checks each
// record and clears or re-seals it.
VOID ValidateAllPasswords (IN CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi);
// Checks one record (absolute NVRAM offsets) by its checksum byte and its
// CRC-32 and, by which signatures are valid, clears it, writes its CRC-32 or
// leaves it. A CRC-32 rewritten under the manufacturer string sets bit 0x40
// of early-POST-error byte 1.
VOID ValidatePassword (IN CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi, IN UINT32 PasswordOffset, IN UINT32 ChecksumOffset,
                       IN UINT32 Crc32Offset);
// Zeroes one record: its 32 data bytes, its checksum byte and its CRC-32.
VOID ErasePassword (IN CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi, IN UINT32 PasswordOffset, IN UINT32 ChecksumOffset,
                    IN UINT32 Crc32Offset);
// Zeroes the power-on record, then the administrator record.
VOID EraseAllPasswords (IN CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi);

// The CRC-32 of IEEE 802.3 (the zlib one) of Length bytes of Data. Builds its
// 256-entry table on the stack on every call.
UINT32 CalculateCrc32 (IN CONST VOID *Data, IN UINTN Length);
// The table CalculateCrc32 uses, built from the polynomial 0x04C11DB7 by bit
// reversal.
VOID BuildCrc32Table (OUT UINT32 Table[256]);

// --- Default images in flash ----------------------------------------------

// A flash area that may hold default images.
typedef struct {
  UINT32 Base;
  UINT32 Size;
} DEFAULT_IMAGE_AREA;

inline constexpr DEFAULT_IMAGE_AREA gDefaultBinaryArea = {0xFFD40000, 0x50000};
// Its first byte is 1 when user-defined defaults are present.
inline constexpr DEFAULT_IMAGE_AREA gUserDefaultsArea = {0xFFDA0000, 0x10000};
inline constexpr DEFAULT_IMAGE_AREA gBuiltInDefaultsArea = {0xFF801000, 0xF000};

// A found image: the flash address of its next byte and how many bytes of
// its area are left from there. An image ends where its area ends, whatever
// its entries claim.
typedef struct {
  UINT32 Address;
  UINT32 Remaining;
} DEFAULT_IMAGE;

// Looks for Signature at every byte address of Area where four bytes remain
// (never past the top of the 32-bit address space). TRUE with Image just
// past the first match; FALSE when there is none. Reads flash only.
BOOLEAN FindDefaultImage (IN CONST DEFAULT_IMAGE_AREA *Area, IN UINT32 Signature, OUT DEFAULT_IMAGE *Image);
// Copies up to Length bytes of the image into Buffer and moves past them;
// returns how many it copied, fewer than Length only where the area ends.
UINT32 ReadDefaultImage (IN OUT DEFAULT_IMAGE *Image, OUT VOID *Buffer, IN UINT32 Length);

// --- The configuration flow ------------------------------------------------

// Returns when the NVRAM signature is valid; otherwise loads the defaults
// (the variable store rebuilt) and has the server power-cycled, and does not
// return. Both regions are locked by now.
VOID FirstTimeSystem (IN CONST EV_ACCESS_PPI *EvAccessPpi, IN CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi);
// Erases or checks the password records (by maintenance switch 5), writes
// the manufacturer string when it is missing and locks the hidden region.
VOID ValidateHiddenNvram (IN CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi);

// 0 when the EV area's checksum word and bytes sum to 0; 0xFFFF for an area
// size (NVRAM 0x14) out of range, without reading the area.
UINT16 CheckSumEnvVars (IN CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi);

// --- The default configuration ---------------------------------------------

// Puts the configuration back to its defaults from the flash images, with
// the hidden and read-only regions locked (their bytes are left to the
// ASIC's protection): clears the NVRAM signature first and sets it again
// only once the NVRAM and EV defaults are in, so that a power loss in
// between leaves an NVRAM the next first pass defaults again. Keeps bytes
// 0-0xF, the Timezone/DST value and, with KeepVariableStore, the UEFI
// variable store.
VOID DefaultConfigSystem (IN CONST EV_ACCESS_PPI *EvAccessPpi, IN CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi,
                          IN BOOLEAN KeepVariableStore);
// Marks the user-defined defaults erased (NVRAM 0x06 := 1) when bit 1 of EV
// "XJTUDF" is set.
VOID EraseUDDCheck (IN CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi, IN CONST EV_ACCESS_PPI *EvAccessPpi);
// Clears the NVRAM signature, then zeroes 0x10 up to the variable store (the
// locked regions inside refuse the writes) and whatever follows the
// variable-store areas up to the region's end.
VOID EraseNonPreservedNvram (IN CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi);
// *Result TRUE when user-defined defaults are present in flash and not
// marked erased.
VOID UserDefaultsPending (OUT BOOLEAN *Result, IN CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi);
// Writes the "$NVH" defaults: the default binary's or the built-in image,
// then the user-defined image over them when UseUserDefaults; one
// Fn2NvramWrite per data byte.
VOID ApplyNvramDefaults (IN CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi, IN BOOLEAN UseUserDefaults, IN BOOLEAN DefaultBinaryPresent);
// Sets the EV area's place and size and writes the default EVs from the
// "$EVS" images (ZtEvWrite, which does not look at the busy flag).
VOID DefaultConfigEnvVars (IN CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi, IN CONST EV_ACCESS_PPI *EvAccessPpi);
// Writes every EV of an "$EVS" image (Image just past its signature) with
// ZtEvWrite; returns the last write's status, EFI_SUCCESS for none, and
// EFI_OUT_OF_RESOURCES when the pool has no room for an entry.
EFI_STATUS ApplyEvDefaults (IN DEFAULT_IMAGE *Image, IN CONST EV_ACCESS_PPI *EvAccessPpi);
// Rebuilds the UEFI variable store from its flash image at 0xFFD10000 with
// a fresh fault-tolerant-write working-block header, unless "$SEC" is set
// and the request byte and physical presence do not both ask for it.
VOID ResetVariableStore (IN CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi);
// Records the rebuild (read-only region byte 0xC6 := 1), opening the
// read-only region around the write.
VOID MarkVariableStoreReset (IN CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi);
// The 32-byte fault-tolerant-write working-block header of a fresh working
// area: signature GUID, CRC-32, state (WorkingBlockInvalid), queue size.
VOID BuildFtwWorkingBlockHeader (OUT UINT8 Header[32]);

// --- Operator requests -----------------------------------------------------

// Maintenance switch 6 set: loads the defaults, reconfigures the UART and
// waits for the operator to power off (does not return). Clear: records it
// in NVRAM 0x46 and returns.
VOID CheckMaintJumper (IN CONST TVX_FN0_PPI *Fn0Ppi, IN CONST DEVICE_CONFIG_PPI *DeviceConfigPpi,
                       IN CONST EV_ACCESS_PPI *EvAccessPpi, IN CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi);
// Bit 0 of NVRAM 0x39 set: clears it and has the server power-cycled (does
// not return).
VOID CheckDupcfgColdReboot (IN CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi);
