// The scripted EvAccessPpi.
#include "tests/firmware/support/ScriptedEvAccess.h"

#include <cstring>

namespace tvx::test {

// Answers EvGet from values and failures that a test fills in by name, and refuses every write
// with EFI_UNSUPPORTED. The interface carries a pointer to its owner, which lets the static
// callbacks find the maps. The descriptor points into this object, so the object must outlive the
// module code using it.
ScriptedEvAccess::ScriptedEvAccess()
    : interface_{{Get, Set, Set}, this},
      descriptor_{EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &gTvxEvAccessPpiGuid,
                  &interface_.ppi} {}

void ScriptedEvAccess::set(const std::string& name, std::vector<uint8_t> value) {
  values_[name] = std::move(value);
}

void ScriptedEvAccess::fail(const std::string& name, EFI_STATUS status) {
  failures_[name] = status;
}

void ScriptedEvAccess::install(sim::PeiCore& pei) {
  pei.installPlatformPpi(&descriptor_);
}

EFI_STATUS EFIAPI ScriptedEvAccess::Get(const EV_ACCESS_PPI* This, CHAR8* Name, UINTN* DataSize, VOID* Data) {
  // Valid only for the PPI embedded in an Interface; a copied EV_ACCESS_PPI has no owner behind
  // it.
  ScriptedEvAccess& self = *reinterpret_cast<const Interface*>(This)->owner;
  const std::string name(Name);
  // Logged before any lookup, so failed and repeated reads count too.
  self.reads_.push_back(name);
  // A scripted failure wins over a value set for the same name.
  if (auto failure = self.failures_.find(name); failure != self.failures_.end()) return failure->second;
  auto value = self.values_.find(name);
  if (value == self.values_.end()) return EFI_NOT_FOUND;
  const std::size_t size = value->second.size();
  // Must be worked out before *DataSize is overwritten with the real size.
  const bool fits = *DataSize >= size;
  *DataSize = size;
  if (!fits) return EFI_BUFFER_TOO_SMALL;
  if (size != 0) std::memcpy(Data, value->second.data(), size);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ScriptedEvAccess::Set(const EV_ACCESS_PPI*, CHAR8*, UINTN*, VOID*) {
  return EFI_UNSUPPORTED;
}

}  // namespace tvx::test
