// Booting the default server for the harnesses.
#include "fuzz/support/Servers.h"

#include <algorithm>
#include <exception>
#include <string_view>

#include "fuzz/support/Finding.h"
#include "sim/boot/BootSession.h"

extern "C" EFI_STATUS EFIAPI _ModuleEntryPoint(EFI_PEI_FILE_HANDLE FileHandle, const EFI_PEI_SERVICES** PeiServices);

namespace tvx::fuzz {

namespace {

// Far above any boot of the default server, far below a user's budget.
constexpr uint64_t kAccessBudget = 20'000'000;

const sim::BootRecord& defaultBoot() {
  static const sim::BootRecord record = bootServer(defaultServer());
  return record;
}

}  // namespace

// The default configuration images a server carries in flash besides the
// built-in EV image: a default binary and user-defined defaults, each an
// NVRAM image, an EV image and CMOS defaults. With them the module's
// searches for their signatures end at the images' starts, as on a server
// from the factory, instead of reading up to 384 KiB of erased flash in
// every run (a random CMOS fails its checksum, and its defaults are loaded).
constexpr std::string_view kFlashImages = R"(
[[default_nvram_image]]
area = "default_binary"
[[default_nvram_image.entry]]
offset = 0x275
bytes = [0x02]
[[default_nvram_image]]
area = "user_defaults"
[[default_nvram_image.entry]]
offset = 0x275
bytes = [0x01]
[[default_ev_image]]
area = "default_binary"
offset = 0x40
[[default_ev_image.ev]]
name = "XJHDBG"
bytes = [0x02]
[[default_ev_image]]
area = "user_defaults"
offset = 0x40
[[default_ev_image.ev]]
name = "XJHDTR"
bytes = [0x01]
[[flash.write]]
address = 0xFFD40100
text = "$CMS"
[[flash.write]]
address = 0xFFD40104
bytes = [0x04, 0x00, 0x00, 0x00, 0x00, 0x00]
[[flash.write]]
address = 0xFFDA0100
text = "$CMS"
[[flash.write]]
address = 0xFFDA0104
bytes = [0x02, 0x00, 0x00, 0x00]
)";

const sim::Scenario& defaultServer() {
  static const sim::Scenario scenario = [] {
    const std::string text = "[server]\nbase = \"default\"\n" + std::string(kFlashImages);
    sim::Scenario server = sim::parseScenario(text, "<fuzzing server>");
    server.server.limits.accessBudget = kAccessBudget;
    return server;
  }();
  return scenario;
}

const sim::Scenario& configuredServer() {
  static const sim::Scenario scenario = [] {
    sim::Scenario server = defaultServer();
    sim::BootSession session(server, std::nullopt, sim::MessageDecoding::RecordsOnly, sim::CallRecorder::Detail::Off);
    session.boot(_ModuleEntryPoint);
    const sim::MachineState after = session.state();
    server.server.nvram.write(0, after.nvram);
    server.server.cmos = after.cmos;
    return server;
  }();
  return scenario;
}

sim::BootRecord bootServer(const sim::Scenario& scenario) {
  try {
    // The boot's checks need no text (the messages are kept as records) and
    // no step table (the module's calls are not recorded).
    sim::BootSession session(scenario, std::nullopt, sim::MessageDecoding::RecordsOnly, sim::CallRecorder::Detail::Off);
    return session.boot(_ModuleEntryPoint);
  } catch (const std::exception& error) {
    finding(std::string("the simulation failed: ") + error.what());
  }
}

void checkBoot(const sim::BootRecord& record, const std::string& what) {
  if (record.outcome == sim::BootOutcome::Hang) finding(what + " hangs: " + record.reason);
  for (const std::string& fault : record.faults) {
    const auto& known = defaultBoot().faults;
    if (std::find(known.begin(), known.end(), fault) == known.end())
      finding(what + " leaves a platform fault: " + fault);
  }
}

}  // namespace tvx::fuzz
