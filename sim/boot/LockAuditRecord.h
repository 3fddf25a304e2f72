// What the lock audit found at the end of a boot (sim/boot/LockAudit.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tvx::sim {

struct LockAuditRecord {
  uint32_t hiddenDescriptor = 0;      // descriptor 0 as the boot left it
  uint32_t readOnlyDescriptor = 0;    // descriptor 2
  std::vector<std::string> failures;  // empty: the audit passed
  bool passed() const { return failures.empty(); }
};

}  // namespace tvx::sim
