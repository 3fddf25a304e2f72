// The lock audit: at the end of a boot that returned, the hidden region's
// descriptor (index 0) and the read-only region's (index 2) must carry
// their protection bits, and a write into either region through each host
// path (function 2's linear window, function 0's paged registers, the
// configuration port's logical device 0x0B) must be refused. The writes go
// to a copy of the NVRAM under a copy of the region protection, so the
// audit never changes what the boot left.
#pragma once

#include <string>
#include <vector>

#include "sim/boot/LockAuditRecord.h"
#include "sim/server/Server.h"

namespace tvx::sim {

// Audits the server as its boot left it; reads it, changes nothing in it.
LockAuditRecord auditLocks(Server& server);

// The regions `reference` leaves locked and `audit` does not: for each, the
// first failure `audit` names it in ("descriptor 0 (hidden region) ...").
// Empty when `audit` locks at least what `reference` locks.
std::vector<std::string> locksLost(const LockAuditRecord& reference, const LockAuditRecord& audit);

}  // namespace tvx::sim
