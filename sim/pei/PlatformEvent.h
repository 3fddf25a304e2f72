// How the simulated platform modules note their calls: into the event log
// of the PEI core bound to the calling thread.
#pragma once

#include <string>

namespace tvx::sim {

// Adds `text` to the current boot's PEI event log; does nothing when no boot
// or no PEI core is bound.
void recordPlatformEvent(std::string text);

}  // namespace tvx::sim
