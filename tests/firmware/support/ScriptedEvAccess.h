// An EvAccessPpi whose EVs a test scripts: each EV is a name with its bytes,
// or a status its reads fail with. Module code is handed ppi() directly, or
// finds it in the PEI core after install().
#pragma once

#include <map>
#include <string>
#include <vector>

#include "sim/pei/PeiCore.h"

// Firmware headers last: they define IN, OUT and friends.
#include <Ppi/EvAccess.h>

namespace tvx::test {

class ScriptedEvAccess {
 public:
  ScriptedEvAccess();
  ScriptedEvAccess(const ScriptedEvAccess&) = delete;
  ScriptedEvAccess& operator=(const ScriptedEvAccess&) = delete;

  // EvGet of `name` gives `value` (EFI_BUFFER_TOO_SMALL with the size when
  // the caller's buffer is smaller); an EV never set is EFI_NOT_FOUND.
  void set(const std::string& name, std::vector<uint8_t> value);
  // EvGet of `name` fails with `status`.
  void fail(const std::string& name, EFI_STATUS status);

  const EV_ACCESS_PPI* ppi() const { return &interface_.ppi; }
  // Installs the interface as the EvAccessPpi of `pei`.
  void install(sim::PeiCore& pei);
  // The names EvGet was asked for, in order.
  const std::vector<std::string>& reads() const { return reads_; }

 private:
  struct Interface {
    EV_ACCESS_PPI ppi;  // first, so that This leads back to the owner
    ScriptedEvAccess* owner;
  };
  static EFI_STATUS EFIAPI Get(const EV_ACCESS_PPI* This, CHAR8* Name, UINTN* DataSize, VOID* Data);
  static EFI_STATUS EFIAPI Set(const EV_ACCESS_PPI* This, CHAR8* Name, UINTN* DataSize, VOID* Data);

  Interface interface_;
  EFI_PEI_PPI_DESCRIPTOR descriptor_;
  std::map<std::string, std::vector<uint8_t>> values_;
  std::map<std::string, EFI_STATUS> failures_;
  std::vector<std::string> reads_;
};

}  // namespace tvx::test
