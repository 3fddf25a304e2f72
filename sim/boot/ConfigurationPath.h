// The path the configuration flow of a boot took, named from what the boot
// showed: the module's messages, the screen and how the boot ended. Both the
// boot report (boots[].path) and `tvx nvram check` name paths this way.
#pragma once

#include <string_view>

#include "sim/boot/BootReport.h"

namespace tvx::sim {

enum class ConfigurationPath {
  LaterPass,           // not the first PEI pass: the flow does not run
  Trusted,             // the configuration was trusted; the boot went on
  ConfigurationReset,  // request byte bit 5 or 6: defaults loaded, power cycle
  MarkedCorrupted,     // request byte bit 0: defaults loaded, power cycle
  BadEvChecksum,       // the EV area's checksum: defaults loaded, power cycle
  SignatureBogus,      // no NVRAM signature: defaults loaded, power cycle
  MaintenanceSwitch,   // switch 6: defaults loaded, the system waits to be powered off
  ColdBootRequest,     // NVRAM 0x39 bit 0: power cycle without defaults
  DefaultsLoaded,      // defaults loaded and a power cycle, the reason not reported (debug output off)
  Stopped,             // the boot ended inside the flow, or before it (an assertion that halts, a hang)
};

// "later-pass", "trusted", "configuration-reset", "marked-corrupted",
// "bad-ev-checksum", "signature-bogus", "maintenance-switch",
// "cold-boot-request", "defaults-loaded", "stopped".
std::string_view configurationPathName(ConfigurationPath path);

// The path `boot` took; firstPass says whether the ASIC's reset-sequence
// nibble was 0 at its power-on.
ConfigurationPath configurationPathOf(const BootRecord& boot, bool firstPass);

}  // namespace tvx::sim
