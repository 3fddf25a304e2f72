// The server's identity in the read-only NVRAM region: the four checksummed
// fields (product ID, serial number, asset tag, permanent storage field),
// the secure-boot signature, the user-physical-presence byte, and the asset
// tag's rewrite at the end of a default configuration.
#include "Init/TvxInitPeim/NvramCfg.h"
#include "Init/TvxInitPeim/SequenceSteps.h"

#include <Guid/TvxTokenSpaces.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/PcdLib.h>
#include <Library/TvxPeiLib.h>
#include <TvxModulePcds.h>
#include <TvxPcdTokens.h>

namespace {

// One checksummed field: Length bytes whose 16-bit sum plus the
// little-endian word at ChecksumOffset is 0. A field that fails loses
// BlockLength bytes from its start (the field, its checksum and what
// follows them up to the next field). Offsets are read-only-region offsets.
typedef struct {
  CONST CHAR8 *Name;
  UINT32 Offset;
  UINT32 Length;
  UINT32 ChecksumOffset;
  UINT32 BlockLength;
  CONST CHAR8 *Message;  // printed with Name when the checksum fails
} IDENTITY_FIELD;

constexpr UINT32 LongestBlock = 80;

constexpr IDENTITY_FIELD ProductId = {"ValidateProductId", 0x00, 17, 0x11, 32, "%a: Product ID checksum is invalid\n"};
constexpr IDENTITY_FIELD SerialNumber = {"ValidateSerialNumber", 0x20, 17, 0x31, 32, "%a: Serial Number checksum is invalid\n"};
constexpr IDENTITY_FIELD AssetTag = {
    "ValidateAssetTag",         READ_ONLY_ASSET_TAG_OFFSET,
    READ_ONLY_ASSET_TAG_LENGTH, READ_ONLY_ASSET_TAG_CHECKSUM,
    READ_ONLY_ASSET_TAG_BLOCK,  "%a: Asset Tag checksum is invalid!  Clearing the Asset Tag field.\n"};
constexpr IDENTITY_FIELD PermanentStorageField = {
    "ValidatePsf", 0x70, 61, 0xAD, LongestBlock, "%a: Permanent Storage Field checksum is invalid\n"};

constexpr UINT8 AssetTagSignature[4] = {'$', 'A', 'S', 'S'};

UINT32 ReadOnlyOffset (UINT32 Field) {
  return PatchPcdGet32 (PcdReadOnlyNvramOffset) + Field;
}

UINT16 Sum16 (CONST UINT8 *Bytes, UINT32 Length) {
  UINT16 Sum = 0;
  for (UINT32 Index = 0; Index < Length; Index++) {
    Sum = (UINT16)(Sum + Bytes[Index]);
  }
  return Sum;
}

VOID WriteReadOnly (CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi, UINT32 Field, UINT32 Size, UINT32 Repeat, CONST VOID *Buffer) {
  EFI_STATUS Status = Fn2NvramPpi->Fn2NvramWrite (Fn2NvramPpi, ReadOnlyOffset (Field), Size, Repeat, Buffer);
  ASSERT_EFI_ERROR (Status);
}

// The one routine behind the four validators.
VOID ValidateIdentityField (CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi, CONST IDENTITY_FIELD *Field) {
  DEBUG ((DEBUG_INFO, "%a\n", Field->Name));
  ASSERT (!IsReadOnlyRegionLockedNvSec ());

  UINT8 Bytes[LongestBlock] = {};
  EFI_STATUS Status = Fn2NvramPpi->Fn2NvramRead (Fn2NvramPpi, ReadOnlyOffset (Field->Offset), Field->Length, Bytes);
  ASSERT_EFI_ERROR (Status);
  UINT16 Sum = Sum16 (Bytes, Field->Length);

  UINT8 Checksum[2] = {};
  Status = Fn2NvramPpi->Fn2NvramRead (Fn2NvramPpi, ReadOnlyOffset (Field->ChecksumOffset), sizeof (Checksum), Checksum);
  ASSERT_EFI_ERROR (Status);

  if ((UINT16)(Sum + (Checksum[0] | (Checksum[1] << 8))) != 0) {
    DEBUG ((DEBUG_ERROR, Field->Message, Field->Name));
    ZeroMem (Bytes, sizeof (Bytes));
    WriteReadOnly (Fn2NvramPpi, Field->Offset, Field->BlockLength, 1, Bytes);
  }
}

// The area whose "$AST" image rewrites the asset tag, or nullptr for none.
CONST DEFAULT_IMAGE_AREA *AssetTagImageArea (BOOLEAN UseUserDefaults) {
  if (UseUserDefaults) {
    return &gUserDefaultsArea;
  }
  if (PcdGetExBool (&gTvxPlatformTokenSpaceGuid, PcdDefaultBinaryPresent)) {
    return &gDefaultBinaryArea;
  }
  return nullptr;
}

}  // namespace

VOID ValidateProductId (IN CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi) {
  ValidateIdentityField (Fn2NvramPpi, &ProductId);
}

VOID ValidateSerialNumber (IN CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi) {
  ValidateIdentityField (Fn2NvramPpi, &SerialNumber);
}

VOID ValidateAssetTag (IN CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi) {
  ValidateIdentityField (Fn2NvramPpi, &AssetTag);
}

VOID ValidatePsf (IN CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi) {
  ValidateIdentityField (Fn2NvramPpi, &PermanentStorageField);
}

VOID ClearSecureBootSignature (IN CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi) {
  DEBUG ((DEBUG_INFO, "%a\n", __func__));
  ASSERT (!IsReadOnlyRegionLockedNvSec ());
  if (NvramSignatureValid (Fn2NvramPpi) || SecSignatureValid (Fn2NvramPpi)) {
    return;
  }
  CONST UINT8 Zero = 0;
  WriteReadOnly (Fn2NvramPpi, READ_ONLY_SEC_SIGNATURE_OFFSET, 1, 4, &Zero);
  WriteReadOnly (Fn2NvramPpi, READ_ONLY_SEC_COMPANION_OFFSET, 1, 1, &Zero);
}

VOID ClearUserPhysicalPresence (IN CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi) {
  DEBUG ((DEBUG_INFO, "%a\n", __func__));
  ASSERT (!IsReadOnlyRegionLockedNvSec ());
  CONST UINT8 Zero = 0;
  WriteReadOnly (Fn2NvramPpi, READ_ONLY_PHYSICAL_PRESENCE, 1, 1, &Zero);
}

VOID HandleAssetTagDeleting (IN CONST EV_ACCESS_PPI *EvAccessPpi, IN CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi,
                             IN BOOLEAN UseUserDefaults) {
  (VOID) EvAccessPpi;
  DEBUG ((DEBUG_INFO, "HandleAssetTagDeleting\n"));
  ASSERT_TEXT (NvramSignatureValid (Fn2NvramPpi), "NvramSignatureValid (PPIFn2NvramPpi)");
  if (FixedPcdGetBool (PcdNvSecEnable)) {
    ASSERT (IsReadOnlyRegionLockedNvSec());
  }

  UINT8 Signature[sizeof (AssetTagSignature)] = {};
  EFI_STATUS Status =
      Fn2NvramPpi->Fn2NvramRead (Fn2NvramPpi, ReadOnlyOffset (READ_ONLY_ASSET_TAG_SIGNATURE), sizeof (Signature), Signature);
  ASSERT_EFI_ERROR (Status);
  if (CompareMem (Signature, AssetTagSignature, sizeof (Signature)) == 0) {
    return;
  }
  DEBUG ((DEBUG_INFO, "%a: Signature not set, deleting Asset Tag!\n", __func__));

  // The image is SetSignature, Length and Length bytes of text. A text
  // longer than the block is cut to it, and an image ends with its area.
  UINT8 Block[READ_ONLY_ASSET_TAG_BLOCK] = {};
  UINT8 SetSignature = 0;
  CONST DEFAULT_IMAGE_AREA *Area = AssetTagImageArea (UseUserDefaults);
  DEFAULT_IMAGE Image;
  if (Area != nullptr && FindDefaultImage (Area, DEFAULT_IMAGE_ASSET_TAG_SIGNATURE, &Image)) {
    UINT8 Header[2] = {};
    ReadDefaultImage (&Image, Header, sizeof (Header));
    SetSignature = Header[0];
    UINT32 Length = Header[1] < sizeof (Block) ? Header[1] : sizeof (Block);
    ReadDefaultImage (&Image, Block, Length);
  }

  if (FixedPcdGetBool (PcdNvSecEnable)) {
    UnlockReadOnlyRegionNvSec ();
  }
  // The checksum covers the whole field, as ValidateAssetTag checks it, so
  // that a text reaching its 33rd byte still passes the next boot.
  UINT16 Checksum = (UINT16)(0x10000 - Sum16 (Block, READ_ONLY_ASSET_TAG_LENGTH));
  CONST UINT8 ChecksumBytes[2] = {(UINT8)Checksum, (UINT8)(Checksum >> 8)};
  WriteReadOnly (Fn2NvramPpi, READ_ONLY_ASSET_TAG_OFFSET, sizeof (Block), 1, Block);
  WriteReadOnly (Fn2NvramPpi, READ_ONLY_ASSET_TAG_CHECKSUM, sizeof (ChecksumBytes), 1, ChecksumBytes);
  if (SetSignature == 1) {
    WriteReadOnly (Fn2NvramPpi, READ_ONLY_ASSET_TAG_SIGNATURE, sizeof (AssetTagSignature), 1, AssetTagSignature);
  }
  if (FixedPcdGetBool (PcdNvSecEnable)) {
    LockReadOnlyRegionNvSec ();
  }
}
