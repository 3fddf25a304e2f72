// The default server as the harnesses boot it, and the checks every boot
// of a harness must pass.
#pragma once

#include <string>

#include "sim/boot/BootReport.h"
#include "sim/boot/Scenario.h"

namespace tvx::fuzz {

// The default scenario with default configuration images in flash (see
// Servers.cpp) and a smaller access budget than a user's boot (a boot that
// passes it is a hang, found in milliseconds). A copy costs little (its
// images share their pages): harnesses copy it and change what they fuzz.
const sim::Scenario& defaultServer();

// The same server once its own first boot has set up its configuration
// (the default configuration, then a power cycle): its NVRAM and CMOS as
// that boot left them, which a first pass trusts. Booting it does not pay
// the default configuration unless what a harness changes makes the module
// distrust the NVRAM.
const sim::Scenario& configuredServer();

// Boots the module on the server `scenario` describes. A failure of the
// simulation itself is a finding.
sim::BootRecord bootServer(const sim::Scenario& scenario);

// A finding unless the boot ended with a reported outcome other than a
// hang and left no platform fault that the default boot does not; `what`
// names the boot in the finding.
void checkBoot(const sim::BootRecord& record, const std::string& what);

}  // namespace tvx::fuzz
