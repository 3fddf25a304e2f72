// The marks by which the BIOS knows its own, initialised NVRAM: the NVRAM
// signature in the header, the manufacturer string of the hidden region and
// the "$SEC" signature of the read-only region.
#include "Init/TvxInitPeim/NvramCfg.h"

#include <Library/BaseLib.h>
#include <Library/DebugLib.h>
#include <Library/PcdLib.h>
#include <TvxModulePcds.h>

namespace {

constexpr CHAR8 NvramSignature[] = "KVR";
constexpr CHAR8 ManufacturerString[] = "Vantor Systems Corporation";
constexpr CHAR8 SecSignature[] = "$SEC";

// Reads sizeof (Expected) bytes at Offset (the string with its NUL) into a
// buffer one byte longer and compares them as a string with Expected, so
// that a field without a NUL never reads past the buffer. With
// IncludesNul FALSE only the characters are read ("$SEC" has no NUL).
template <UINTN Size>
BOOLEAN FieldHoldsString (CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi, UINT32 Offset, CONST CHAR8 (&Expected)[Size],
                          BOOLEAN IncludesNul) {
  CHAR8 Field[Size + 1] = {};
  EFI_STATUS Status = Fn2NvramPpi->Fn2NvramRead (Fn2NvramPpi, Offset, IncludesNul ? Size : Size - 1, Field);
  ASSERT_EFI_ERROR (Status);
  return (BOOLEAN)(AsciiStrCmp (Field, Expected) == 0);
}

UINT32 HiddenOffset (UINT32 Field) {
  return PatchPcdGet32 (PcdHiddenNvramOffset) + Field;
}

}  // namespace

BOOLEAN NvramSignatureValid (IN CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi) {
  return FieldHoldsString (Fn2NvramPpi, NVRAM_SIGNATURE_OFFSET, NvramSignature, TRUE);
}

BOOLEAN HiddenNvramSignatureValid (IN CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi) {
  return FieldHoldsString (Fn2NvramPpi, HiddenOffset (HIDDEN_MANUFACTURER_OFFSET), ManufacturerString, TRUE);
}

BOOLEAN SecSignatureValid (IN CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi) {
  return FieldHoldsString (Fn2NvramPpi, PatchPcdGet32 (PcdReadOnlyNvramOffset) + READ_ONLY_SEC_SIGNATURE_OFFSET, SecSignature,
                           FALSE);
}

VOID SetNvramSignature (IN CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi) {
  EFI_STATUS Status =
      Fn2NvramPpi->Fn2NvramWrite (Fn2NvramPpi, NVRAM_SIGNATURE_OFFSET, sizeof (NvramSignature), 1, NvramSignature);
  ASSERT_EFI_ERROR (Status);
  ASSERT_TEXT (NvramSignatureValid (Fn2NvramPpi), "NvramSignatureValid(PPIFn2NvramPpi)");
}

VOID SetHiddenNvramSignature (IN CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi) {
  EFI_STATUS Status = Fn2NvramPpi->Fn2NvramWrite (Fn2NvramPpi, HiddenOffset (HIDDEN_MANUFACTURER_OFFSET),
                                                  sizeof (ManufacturerString), 1, ManufacturerString);
  ASSERT_EFI_ERROR (Status);
  ASSERT_TEXT (HiddenNvramSignatureValid (Fn2NvramPpi), "HiddenNvramSignatureValid(PPIFn2NvramPpi)");
}

VOID InvalidateNvramSignature (IN CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi) {
  CONST UINT8 Zero = 0;
  EFI_STATUS Status = Fn2NvramPpi->Fn2NvramWrite (Fn2NvramPpi, NVRAM_SIGNATURE_OFFSET, 1, sizeof (NvramSignature), &Zero);
  ASSERT_EFI_ERROR (Status);
}
