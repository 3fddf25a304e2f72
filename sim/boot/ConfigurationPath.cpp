// Naming a boot's configuration path from its messages, screen and outcome.
#include "sim/boot/ConfigurationPath.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "sim/render/ScreenText.h"
#include "sim/render/TextScreen.h"

namespace tvx::sim {

namespace {

// The module's messages that name a path (each printed once, where the
// path is taken).
struct PathMessage {
  std::string_view text;
  ConfigurationPath path;
};

constexpr PathMessage kPathMessages[] = {
    {"FirstTimeSystem: NVRAM signature bogus!  Default configuration required.", ConfigurationPath::SignatureBogus},
    {"HandleSystemConfiguration: Configuration Reset requested. Loading defaults and power cycling!",
     ConfigurationPath::ConfigurationReset},
    {"HandleSystemConfiguration: NVRAM marked corrupted. Loading defaults and power cycling!",
     ConfigurationPath::MarkedCorrupted},
    {"HandleSystemConfiguration: bad EV checksum. Loading defaults and power cycling!",
     ConfigurationPath::BadEvChecksum},
    {"CheckMaintJumper: Switch6 set! Default configuration required.", ConfigurationPath::MaintenanceSwitch},
    {"CheckDupcfgColdReboot: DUPCFG_COLD_BOOT bit 0 is set. Initiating cold boot.", ConfigurationPath::ColdBootRequest},
};

constexpr std::string_view kDefaultConfigMessage =
    "The system is being default configured. This may take a few minutes...";
constexpr std::string_view kMaintenanceSwitchMessage = "Maintenance switch detected in the On position.";
constexpr uint32_t kScrubStarted = 0x800000A5;

// The boot's last screen, read when first asked about.
class ScreenOf {
 public:
  explicit ScreenOf(const BootRecord& boot) : boot_(boot) {}
  bool shows(std::string_view text) {
    if (!lines_) lines_ = screenLines(readTextScreen(boot_.vga));
    return std::any_of(lines_->begin(), lines_->end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
  }

 private:
  const BootRecord& boot_;
  std::optional<std::vector<std::string>> lines_;
};

}  // namespace

std::string_view configurationPathName(ConfigurationPath path) {
  switch (path) {
    case ConfigurationPath::LaterPass:
      return "later-pass";
    case ConfigurationPath::Trusted:
      return "trusted";
    case ConfigurationPath::ConfigurationReset:
      return "configuration-reset";
    case ConfigurationPath::MarkedCorrupted:
      return "marked-corrupted";
    case ConfigurationPath::BadEvChecksum:
      return "bad-ev-checksum";
    case ConfigurationPath::SignatureBogus:
      return "signature-bogus";
    case ConfigurationPath::MaintenanceSwitch:
      return "maintenance-switch";
    case ConfigurationPath::ColdBootRequest:
      return "cold-boot-request";
    case ConfigurationPath::DefaultsLoaded:
      return "defaults-loaded";
    case ConfigurationPath::Stopped:
      return "stopped";
  }
  return "stopped";
}

ConfigurationPath configurationPathOf(const BootRecord& boot, bool firstPass) {
  if (!firstPass) return ConfigurationPath::LaterPass;
  for (const PathMessage& message : kPathMessages) {
    if (std::find(boot.log.begin(), boot.log.end(), message.text) != boot.log.end()) return message.path;
  }
  // The screen says as much when the messages do not pass the NVRAM's
  // debug level.
  ScreenOf screen(boot);
  if (screen.shows(kMaintenanceSwitchMessage)) return ConfigurationPath::MaintenanceSwitch;
  if (boot.outcome == BootOutcome::PowerCycle) {
    return screen.shows(kDefaultConfigMessage) ? ConfigurationPath::DefaultsLoaded : ConfigurationPath::ColdBootRequest;
  }
  // A boot that ended later than the flow had its configuration trusted
  // too: the EV scrub after it reports its start as a progress code.
  const bool pastTheFlow = std::any_of(boot.statusCodes.begin(), boot.statusCodes.end(),
                                       [](const LoggedStatusCode& code) { return code.value == kScrubStarted; });
  return boot.outcome == BootOutcome::Returned || pastTheFlow ? ConfigurationPath::Trusted : ConfigurationPath::Stopped;
}

}  // namespace tvx::sim
