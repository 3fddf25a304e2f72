// The scenario reader, with the TOML text as the input, and the server and
// boot that a scenario it accepts describes. The reader accepts a scenario
// or refuses it with a ScenarioError; a server it accepts is built or
// refused with std::invalid_argument (as `tvx boot` reports them); the boot
// of a built server ends with an outcome. Anything else (another exception,
// a sanitizer's report) is a finding.
#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string_view>

#include "fuzz/support/Finding.h"
#include "sim/boot/BootSession.h"
#include "sim/boot/Scenario.h"

extern "C" EFI_STATUS EFIAPI _ModuleEntryPoint(EFI_PEI_FILE_HANDLE FileHandle, const EFI_PEI_SERVICES** PeiServices);

namespace {

using namespace tvx;

// A boot of a fuzzed server is bounded far below a user's limits, so that
// a scenario that lets the module wait long costs milliseconds.
constexpr uint64_t kAccessBudget = 2'000'000;
constexpr uint64_t kTimeLimitMicroseconds = 5'000'000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  sim::Scenario scenario;
  try {
    scenario = sim::parseScenario(text, "fuzz.toml");
  } catch (const sim::ScenarioError&) {
    return 0;
  } catch (const std::exception& error) {
    fuzz::finding(std::string("the scenario reader fails with an exception it does not document: ") + error.what());
  }
  scenario.server.limits.accessBudget = std::min(scenario.server.limits.accessBudget, kAccessBudget);
  scenario.server.limits.timeLimitMicroseconds =
      std::min(scenario.server.limits.timeLimitMicroseconds, kTimeLimitMicroseconds);
  try {
    sim::BootSession session(scenario);
    session.boot(_ModuleEntryPoint);
  } catch (const std::invalid_argument&) {
    return 0;
  } catch (const std::exception& error) {
    fuzz::finding(std::string("the server of an accepted scenario fails: ") + error.what());
  }
  return 0;
}
