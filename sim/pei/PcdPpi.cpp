// The PCD PPI's members: thin forwards to the current boot's PcdDatabase,
// unless the boot's fault injector fails the call.
#include "sim/pei/PcdPpi.h"

#include <stdexcept>
#include <string>

#include "sim/common/BootContext.h"
#include "sim/common/GuidText.h"
#include "sim/common/StatusText.h"
#include "sim/pei/PcdDatabase.h"
#include "sim/pei/PeiCore.h"

namespace tvx::sim {

namespace {

// Implements the PCD PPI as free functions that carry no context, so each call that needs the boot
// finds it through currentBoot(). The numeric members go through get and set, which ask injected
// first and reach the database only if the call is not failed; GetPtr and SetPtr make the same
// check themselves. An injected failure therefore leaves no PcdSet or PcdFault and uses up no
// armed failure. GetSize and the unsupported members go straight to the database, which must be
// present or the call throws.
PcdDatabase& database() {
  BootContext& boot = currentBoot();
  if (boot.pcds == nullptr) throw std::logic_error("the current boot has no PCD database");
  return *boot.pcds;
}

// True when the current boot fails this get or set; the failure is then
// recorded with the member, the token it was asked for and what it gave.
bool injected(PeiService service, const char* operation, const EFI_GUID* guid, UINTN token) {
  PeiCore* core = currentBoot().pei;
  // Without a PEI core nothing is injected, and the call goes on to the database.
  if (core == nullptr || !core->failsHere(service)) return false;
  // The database has not checked the token space yet at this point, so a null one has to be
  // handled here.
  const std::string spaceText = guid != nullptr ? formatGuid(*guid) : std::string("<null token space>");
  // This text must agree with what the callers return after an injection: 0 or null from a get,
  // EFI_DEVICE_ERROR from a set.
  const char* gives = service == PeiService::PcdGet ? " -> 0" : " -> Device Error";
  std::optional<EFI_GUID> space = guid != nullptr ? std::optional<EFI_GUID>(*guid) : std::nullopt;
  core->recordPlatformFailure(std::string(operation) + " " + spaceText + ":" + hexNumber(token) + gives, space, token);
  return true;
}

// A failed get reads 0, as a database without the token would answer.
template <typename Value>
Value get(const EFI_GUID* guid, UINTN token, PcdType type, const char* operation) {
  if (injected(PeiService::PcdGet, operation, guid, token)) return 0;
  // The cast loses nothing: the database answers only when the widths match, and both define and
  // set keep the number within its width.
  return static_cast<Value>(database().get(guid, token, type, operation));
}

// A failed set stores nothing.
EFI_STATUS set(const EFI_GUID* guid, UINTN token, PcdType type, uint64_t value, const char* operation) {
  if (injected(PeiService::PcdSet, operation, guid, token)) return EFI_DEVICE_ERROR;
  return database().set(guid, token, type, value, operation);
}

// Accepted and ignored, without the record that the unsupported members leave.
VOID EFIAPI SetSku(UINTN) {}

UINT8 EFIAPI Get8(const EFI_GUID* guid, UINTN token) {
  return get<UINT8>(guid, token, PcdType::Uint8, "Get8");
}
UINT16 EFIAPI Get16(const EFI_GUID* guid, UINTN token) {
  return get<UINT16>(guid, token, PcdType::Uint16, "Get16");
}
UINT32 EFIAPI Get32(const EFI_GUID* guid, UINTN token) {
  return get<UINT32>(guid, token, PcdType::Uint32, "Get32");
}
UINT64 EFIAPI Get64(const EFI_GUID* guid, UINTN token) {
  return get<UINT64>(guid, token, PcdType::Uint64, "Get64");
}
// Stays outside the get template because the result is an address into the entry's storage, not a
// number to convert.
VOID* EFIAPI GetPtr(const EFI_GUID* guid, UINTN token) {
  if (injected(PeiService::PcdGet, "GetPtr", guid, token)) return nullptr;
  return database().getPointer(guid, token);
}
BOOLEAN EFIAPI GetBool(const EFI_GUID* guid, UINTN token) {
  return get<BOOLEAN>(guid, token, PcdType::Boolean, "GetBool");
}
// Not subject to injection; an undefined token gives 0 and a fault.
UINTN EFIAPI GetSize(const EFI_GUID* guid, UINTN token) {
  return static_cast<UINTN>(database().getSize(guid, token));
}

EFI_STATUS EFIAPI Set8(const EFI_GUID* guid, UINTN token, UINT8 value) {
  return set(guid, token, PcdType::Uint8, value, "Set8");
}
EFI_STATUS EFIAPI Set16(const EFI_GUID* guid, UINTN token, UINT16 value) {
  return set(guid, token, PcdType::Uint16, value, "Set16");
}
EFI_STATUS EFIAPI Set32(const EFI_GUID* guid, UINTN token, UINT32 value) {
  return set(guid, token, PcdType::Uint32, value, "Set32");
}
EFI_STATUS EFIAPI Set64(const EFI_GUID* guid, UINTN token, UINT64 value) {
  return set(guid, token, PcdType::Uint64, value, "Set64");
}
EFI_STATUS EFIAPI SetPtr(const EFI_GUID* guid, UINTN token, UINTN* sizeOfValue, VOID* buffer) {
  // Returns before the size is read or changed, so the caller's sizeOfValue is left as it was.
  if (injected(PeiService::PcdSet, "SetPtr", guid, token)) return EFI_DEVICE_ERROR;
  return database().setPointer(guid, token, sizeOfValue, buffer);
}
EFI_STATUS EFIAPI SetBool(const EFI_GUID* guid, UINTN token, BOOLEAN value) {
  return set(guid, token, PcdType::Boolean, value, "SetBool");
}

// This member and the three after it ignore their arguments, so the records name only the member
// that was called.
EFI_STATUS EFIAPI CallbackOnSet(const EFI_GUID*, UINTN, EFI_PEI_PCD_PPI_CALLBACK) {
  database().recordUnsupported("CallbackOnSet");
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI CancelCallback(const EFI_GUID*, UINTN, EFI_PEI_PCD_PPI_CALLBACK) {
  database().recordUnsupported("CancelCallback");
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI GetNextToken(const EFI_GUID*, UINTN*) {
  database().recordUnsupported("GetNextToken");
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI GetNextTokenSpace(const EFI_GUID**) {
  database().recordUnsupported("GetNextTokenSpace");
  return EFI_UNSUPPORTED;
}

// The initializers are positional and must follow the member order of EFI_PEI_PCD_PPI. The
// compiler does not catch every mix-up: CallbackOnSet and CancelCallback have the same signature
// and could be swapped unnoticed.
constexpr EFI_PEI_PCD_PPI kPcdPpi = {
    &SetSku, &Get8,  &Get16, &Get32,  &Get64,   &GetPtr,        &GetBool,        &GetSize,      &Set8,
    &Set16,  &Set32, &Set64, &SetPtr, &SetBool, &CallbackOnSet, &CancelCallback, &GetNextToken, &GetNextTokenSpace};

constexpr EFI_PEI_PPI_DESCRIPTOR kDescriptor = {EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST,
                                                &gEfiPeiPcdPpiGuid, &kPcdPpi};

}  // namespace

// One constant table serves every boot, since the members look up the current boot when called,
// not when the PPI is installed.
const EFI_PEI_PCD_PPI& pcdPpi() {
  return kPcdPpi;
}
const EFI_PEI_PPI_DESCRIPTOR& pcdPpiDescriptor() {
  return kDescriptor;
}

}  // namespace tvx::sim
