// Whether an access reaches the NVRAM's hidden region (0x10000-0x13FFF,
// where the password records are), through any host path: function 2's
// linear window, function 0's paged registers in its configuration window,
// or the configuration port's logical device 0x0B. The trace marks such
// accesses so that a user can drop them before sharing a trace.
#pragma once

#include "sim/machine/Machine.h"
#include "sim/server/Server.h"

namespace tvx::sim {

// Judged from the server's state just before the access is carried out (as
// the trace sees it); no side effects.
bool reachesHiddenNvram(Server& server, const Access& access);

}  // namespace tvx::sim
