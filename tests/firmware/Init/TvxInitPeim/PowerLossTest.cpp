// The power fails in the middle of the factory-fresh server's default
// configuration, just before one of its NVRAM writes lands. Whichever write
// it is, the server must come back with a configuration it trusts within the
// two boots that follow: the signature is cleared before anything else is
// written and set again only once the defaults are in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <future>
#include <string>
#include <vector>

#include "sim/boot/Runner.h"
#include "sim/boot/Scenario.h"

// Firmware headers last: they define IN, OUT and friends.
#include <Init/TvxInitPeim/TvxInitPeim.h>

namespace tvx::test {
namespace {

constexpr uint64_t kSampledCuts = 48;

// What went wrong after a cut before write `write`, or "" when nothing did.
std::string afterACutBefore(const sim::Scenario& fresh, uint64_t write) {
  sim::Scenario scenario = fresh;
  scenario.server.powerLossBeforeNvramWrite = write;
  sim::RunOptions options;
  options.calls = sim::CallRecorder::Detail::Off;
  options.maxBoots = 3;  // the cut boot and the two after it
  const sim::RunResult result = sim::runScenario(scenario, _ModuleEntryPoint, std::nullopt, options);
  const std::vector<sim::BootRecord>& boots = result.report.boots;
  const std::string cut = "power lost before NVRAM write " + std::to_string(write);
  if (boots.front().outcome != sim::BootOutcome::PowerCycle || boots.front().reason.find(cut) == std::string::npos) {
    return "the first boot did not end at the cut: " + boots.front().reason;
  }
  for (std::size_t index = 1; index < boots.size(); ++index) {
    if (boots[index].outcome == sim::BootOutcome::Returned) {
      return boots[index].path == "trusted" ? "" : "boot " + std::to_string(index + 1) + " took " + boots[index].path;
    }
    if (boots[index].outcome != sim::BootOutcome::PowerCycle) {
      return "boot " + std::to_string(index + 1) + " ended " + sim::outcomeName(boots[index].outcome) + ": " +
             boots[index].reason;
    }
  }
  return "no trusted boot within two boots of the cut (the last: " + boots.back().path + ")";
}

TEST(PowerLossTest, ACutAtAnyNvramWriteOfTheDefaultConfigurationIsTrustedWithinTwoBoots) {
  const sim::Scenario fresh = sim::defaultScenario();
  // Every host write of the first boot, the default configuration's and
  // the validation's before it.
  uint64_t writes = 0;
  {
    sim::BootSession session(fresh, std::nullopt, sim::MessageDecoding::Text, sim::CallRecorder::Detail::Off);
    ASSERT_EQ(session.boot(_ModuleEntryPoint).outcome, sim::BootOutcome::PowerCycle);
    writes = session.server().nvramDevice().writes();
  }
  ASSERT_GT(writes, 20u);

  // An even sample of the writes, the first and the last among them: every
  // write of the boot takes too long here (the variable store's rebuild
  // alone is hundreds of block writes). $TVX_POWER_LOSS_CUTS=all cuts at
  // every one.
  const char* all = std::getenv("TVX_POWER_LOSS_CUTS");
  const uint64_t cuts = all != nullptr && std::string(all) == "all" ? writes : std::min<uint64_t>(writes, kSampledCuts);
  std::vector<uint64_t> sample;
  for (uint64_t i = 0; i < cuts; ++i) sample.push_back(1 + (cuts == 1 ? 0 : i * (writes - 1) / (cuts - 1)));

  constexpr std::size_t kThreads = 3;
  std::vector<std::future<std::vector<std::string>>> workers;
  for (std::size_t first = 0; first < kThreads; ++first) {
    workers.push_back(std::async(std::launch::async, [&, first] {
      std::vector<std::string> found;
      for (std::size_t i = first; i < sample.size(); i += kThreads) {
        const std::string failure = afterACutBefore(fresh, sample[i]);
        if (!failure.empty()) found.push_back("cut before write " + std::to_string(sample[i]) + ": " + failure);
      }
      return found;
    }));
  }
  std::vector<std::string> failures;
  for (auto& worker : workers) {
    for (std::string& failure : worker.get()) failures.push_back(std::move(failure));
  }
  std::sort(failures.begin(), failures.end());
  EXPECT_TRUE(failures.empty()) << failures.size() << " of " << sample.size() << " cuts (of " << writes
                                << " writes) failed, first: " << failures.front();
}

}  // namespace
}  // namespace tvx::test
