// Dynamic-ex PCDs through the PCD PPI. The PPI is located on every call: the
// module keeps no pointer of its own between calls.
#include <Library/DebugLib.h>
#include <Library/PcdLib.h>
#include <Library/PeiServicesLib.h>
#include <Ppi/Pcd.h>

namespace {

// The PCD PPI, or null (after an assertion) when it is not installed.
CONST EFI_PEI_PCD_PPI *LocatePcdPpi (VOID) {
  VOID *Ppi = nullptr;
  // Instance 0 asks for the first PPI installed under this GUID; the descriptor is not wanted,
  // hence the null.
  EFI_STATUS Status = PeiServicesLocatePpi (&gEfiPeiPcdPpiGuid, 0, nullptr, &Ppi);
  ASSERT_EFI_ERROR (Status);
  // The assertion reports nothing when assertions are disabled, so the status is tested again here
  // and the callers get null to act on.
  return EFI_ERROR (Status) ? nullptr : (CONST EFI_PEI_PCD_PPI *)Ppi;
}

}  // namespace

// Without the PPI the result is 0, which a caller cannot tell from a PCD that really holds 0; the
// other numeric getters behave alike.
UINT8 EFIAPI PcdGetEx8 (IN CONST GUID *Guid, IN UINTN TokenNumber) {
  CONST EFI_PEI_PCD_PPI *Pcd = LocatePcdPpi ();
  return Pcd != nullptr ? Pcd->Get8 (Guid, TokenNumber) : 0;
}

UINT16 EFIAPI PcdGetEx16 (IN CONST GUID *Guid, IN UINTN TokenNumber) {
  CONST EFI_PEI_PCD_PPI *Pcd = LocatePcdPpi ();
  return Pcd != nullptr ? Pcd->Get16 (Guid, TokenNumber) : 0;
}

UINT32 EFIAPI PcdGetEx32 (IN CONST GUID *Guid, IN UINTN TokenNumber) {
  CONST EFI_PEI_PCD_PPI *Pcd = LocatePcdPpi ();
  return Pcd != nullptr ? Pcd->Get32 (Guid, TokenNumber) : 0;
}

// Here a missing PPI shows up as a null pointer, so check the result before reading through it.
VOID *EFIAPI PcdGetExPtr (IN CONST GUID *Guid, IN UINTN TokenNumber) {
  CONST EFI_PEI_PCD_PPI *Pcd = LocatePcdPpi ();
  return Pcd != nullptr ? Pcd->GetPtr (Guid, TokenNumber) : nullptr;
}

BOOLEAN EFIAPI PcdGetExBool (IN CONST GUID *Guid, IN UINTN TokenNumber) {
  CONST EFI_PEI_PCD_PPI *Pcd = LocatePcdPpi ();
  return Pcd != nullptr ? Pcd->GetBool (Guid, TokenNumber) : FALSE;
}

// Unlike the getters, the setters can report a missing PPI: they return EFI_NOT_FOUND, and
// otherwise the status of the PPI's own call.
EFI_STATUS EFIAPI PcdSetEx16 (IN CONST GUID *Guid, IN UINTN TokenNumber, IN UINT16 Value) {
  CONST EFI_PEI_PCD_PPI *Pcd = LocatePcdPpi ();
  return Pcd != nullptr ? Pcd->Set16 (Guid, TokenNumber, Value) : EFI_NOT_FOUND;
}

EFI_STATUS EFIAPI PcdSetEx32 (IN CONST GUID *Guid, IN UINTN TokenNumber, IN UINT32 Value) {
  CONST EFI_PEI_PCD_PPI *Pcd = LocatePcdPpi ();
  return Pcd != nullptr ? Pcd->Set32 (Guid, TokenNumber, Value) : EFI_NOT_FOUND;
}

EFI_STATUS EFIAPI PcdSetExBool (IN CONST GUID *Guid, IN UINTN TokenNumber, IN BOOLEAN Value) {
  CONST EFI_PEI_PCD_PPI *Pcd = LocatePcdPpi ();
  return Pcd != nullptr ? Pcd->SetBool (Guid, TokenNumber, Value) : EFI_NOT_FOUND;
}
