// Dynamic-ex PCDs through the PCD PPI (located anew on every call), and the
// accessors of the module's build-time PCDs.
#pragma once

#include <Base.h>

UINT8 EFIAPI PcdGetEx8 (IN CONST GUID *Guid, IN UINTN TokenNumber);
UINT16 EFIAPI PcdGetEx16 (IN CONST GUID *Guid, IN UINTN TokenNumber);
UINT32 EFIAPI PcdGetEx32 (IN CONST GUID *Guid, IN UINTN TokenNumber);
VOID *EFIAPI PcdGetExPtr (IN CONST GUID *Guid, IN UINTN TokenNumber);
BOOLEAN EFIAPI PcdGetExBool (IN CONST GUID *Guid, IN UINTN TokenNumber);
EFI_STATUS EFIAPI PcdSetEx16 (IN CONST GUID *Guid, IN UINTN TokenNumber, IN UINT16 Value);
EFI_STATUS EFIAPI PcdSetEx32 (IN CONST GUID *Guid, IN UINTN TokenNumber, IN UINT32 Value);
EFI_STATUS EFIAPI PcdSetExBool (IN CONST GUID *Guid, IN UINTN TokenNumber, IN BOOLEAN Value);

// Binary-patchable values are read-only globals of the image that a tool may
// patch; volatile keeps the compiler from folding them into the code.
#define PatchPcdGet8(TokenName)    _gPcd_BinaryPatch_##TokenName
#define PatchPcdGet16(TokenName)   _gPcd_BinaryPatch_##TokenName
#define PatchPcdGet32(TokenName)   _gPcd_BinaryPatch_##TokenName
#define PatchPcdGet64(TokenName)   _gPcd_BinaryPatch_##TokenName
#define PatchPcdGetBool(TokenName) _gPcd_BinaryPatch_##TokenName
// Fixed-at-build values.
#define FixedPcdGet8(TokenName)    _gPcd_FixedAtBuild_##TokenName
#define FixedPcdGet16(TokenName)   _gPcd_FixedAtBuild_##TokenName
#define FixedPcdGet32(TokenName)   _gPcd_FixedAtBuild_##TokenName
#define FixedPcdGetBool(TokenName) _gPcd_FixedAtBuild_##TokenName
