// A processor reuses the thread's engine of the same image and hooks (its
// translated code kept): its boots must be those of a new engine, access for
// access, with the same reports and final NVRAM and CMOS; with exact EIPs,
// each access at the same EIP. (Without them, EIP inside an access is that
// of the last block entered from the emulator's loop, which depends on what
// was translated and chained before.)
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "sim/boot/ReportRenderers.h"
#include "sim/boot/Scenario.h"
#include "sim/cpu/EmulatedBoot.h"
#include "sim/cpu/GuestLayout.h"
#include "sim/cpu/Ia32Image.h"
#include "tests/sim/cpu/support/TestImage.h"

namespace tvx::test {
namespace {

using TracedAccess = std::tuple<sim::AccessKind, uint64_t, uint32_t, uint64_t, uint32_t>;

// Every bus access of a boot, with the guest's EIP when it is exact.
class EipTraceRecorder final : public sim::AccessObserver {
 public:
  EipTraceRecorder(std::vector<TracedAccess>& trace, const sim::EmulatedCpu& cpu, bool exact)
      : trace_(trace), cpu_(cpu), exact_(exact) {}
  void onAccess(const sim::Access& access) override {
    trace_.emplace_back(access.kind, access.address, access.size, access.value, exact_ ? cpu_.eip() : 0);
  }

 private:
  std::vector<TracedAccess>& trace_;
  const sim::EmulatedCpu& cpu_;
  bool exact_;
};

struct RecordedRun {
  std::vector<TracedAccess> trace;
  std::string report;  // the whole report as JSON
  std::vector<uint8_t> nvram;
  std::vector<uint8_t> cmos;
  std::vector<bool> reused;  // per boot: the processor reused an engine
};

RecordedRun recordRun(const sim::Scenario& scenario, const sim::Ia32Image& image, bool exact) {
  RecordedRun recorded;
  std::vector<std::unique_ptr<EipTraceRecorder>> recorders;
  sim::EmulatedRunOptions options;
  options.exactEip = exact;
  options.runStarts = [&] { recorded = {}; };
  options.prepare = [&](sim::BootSession& session, sim::EmulatedCpu& cpu) {
    recorders.push_back(std::make_unique<EipTraceRecorder>(recorded.trace, cpu, exact));
    session.machine().addObserver(*recorders.back());
    recorded.reused.push_back(cpu.reusedEngine());
  };
  const sim::RunResult result = sim::runScenarioEmulated(scenario, image, std::nullopt, options);
  recorded.report = sim::renderJson(result.report).dump();
  recorded.nvram.assign(result.finalState.nvram.begin(), result.finalState.nvram.end());
  recorded.cmos.assign(result.finalState.cmos.begin(), result.finalState.cmos.end());
  return recorded;
}

struct ReuseCase {
  const char* name;
  const char* scenario;  // under scenarios/
  bool exactEip;
};

class EngineReuseTest : public ::testing::TestWithParam<ReuseCase> {};

TEST_P(EngineReuseTest, BootsOnAReusedEngineAreThoseOfANewOne) {
  const sim::Ia32Image image = sim::loadIa32Image(TVX_IA32_IMAGE_FILE);
  const sim::Scenario scenario = sim::loadScenarioFile(std::string(TVX_SOURCE_DIR "/scenarios/") + GetParam().scenario);
  const bool exact = GetParam().exactEip;
  // A new thread has no engine of its own yet; on the second, the default
  // run leaves one behind for the scenario's run.
  RecordedRun fresh, again;
  std::thread([&] { fresh = recordRun(scenario, image, exact); }).join();
  std::thread([&] {
    recordRun(sim::defaultScenario(), image, exact);
    again = recordRun(scenario, image, exact);
  }).join();

  ASSERT_FALSE(fresh.reused.empty());
  EXPECT_FALSE(fresh.reused.front()) << "the first processor of a thread builds its engine";
  EXPECT_EQ(again.reused, std::vector<bool>(again.reused.size(), true)) << "every later one reuses it";
  ASSERT_EQ(fresh.trace.size(), again.trace.size());
  for (std::size_t index = 0; index < fresh.trace.size(); ++index)
    ASSERT_EQ(fresh.trace[index], again.trace[index]) << "access " << index;
  EXPECT_EQ(fresh.report, again.report);
  EXPECT_EQ(fresh.nvram, again.nvram);
  EXPECT_EQ(fresh.cmos, again.cmos);
}

INSTANTIATE_TEST_SUITE_P(
    Scenarios, EngineReuseTest,
    ::testing::Values(ReuseCase{"Default", "default.toml", false}, ReuseCase{"Trusted", "trusted.toml", false},
                      ReuseCase{"MaintenanceSwitch", "maintenance-switch.toml", false},
                      ReuseCase{"InterruptedCriticalSection", "critical-section-interrupted.toml", false},
                      ReuseCase{"TrustedWithExactEips", "trusted.toml", true},
                      ReuseCase{"MaintenanceSwitchWithExactEips", "maintenance-switch.toml", true}),
    [](const ::testing::TestParamInfo<ReuseCase>& tested) { return std::string(tested.param.name); });

// Runs `use` on a new processor of `image` (on the default server, with
// temporary RAM for the stack of its calls) and returns what it returns.
template <typename Use>
auto onProcessor(const sim::Ia32Image& image, Use use) {
  sim::BootSession session(sim::defaultScenario());
  sim::EmulatedCpu cpu(session.machine(), image);
  cpu.mapRam(sim::guest::kTemporaryRamBase, sim::guest::kTemporaryRamSize, "temporary RAM");
  cpu.setStackTop(sim::guest::kTemporaryRamBase + sim::guest::kTemporaryRamSize);
  return use(cpu);
}

// The platform area's data pages hold no code, but a guest may jump there:
// on a reused engine it must run what lies there now, not what was
// translated from the bytes of an earlier boot at the same address.
TEST(PlatformAreaReuseTest, CodeInThePlatformDataOfAnEarlierBootIsNotRunAgain) {
  const sim::Ia32Image image = imageRunning({}).load();
  auto runPlatformData = [&](uint8_t value) {
    return onProcessor(image, [value](sim::EmulatedCpu& cpu) {
      const uint8_t code[] = {0xB8, value, 0, 0, 0, 0xC3};  // mov eax, value; ret
      const uint32_t at = cpu.addPlatformData(code, sizeof code);
      return std::pair{at, cpu.call(at, {})};
    });
  };
  std::thread([&] {
    const auto first = runPlatformData(1);
    const auto second = runPlatformData(2);
    EXPECT_EQ(first.first, second.first) << "the same place in both boots";
    EXPECT_EQ(first.second, 1u);
    EXPECT_EQ(second.second, 2u);
  }).join();
}

// A function that an earlier processor of the engine ran as compiled, and
// this one replaces: the replacement runs, not the code translated before.
TEST(PlatformAreaReuseTest, AFunctionReplacedAfterItRanIsReplaced) {
  TestImage image;
  image.code = {0xE8, 0x01, 0x00, 0x00, 0x00, 0xC3,   // call Answer; ret
                0xB8, 0x01, 0x00, 0x00, 0x00, 0xC3};  // Answer: mov eax, 1; ret
  image.symbols = {{"?Answer@@YAIXZ", TestImage::kCode + 6}};
  const sim::Ia32Image loaded = image.load();
  auto runEntry = [&](bool replace) {
    return onProcessor(loaded, [replace](sim::EmulatedCpu& cpu) {
      if (replace) {
        EXPECT_TRUE(cpu.replaceFunction("Answer", [](const sim::StubCall&) -> uint64_t { return 7; }));
      }
      return cpu.call(cpu.imageAddress(TestImage::kCode), {});
    });
  };
  std::thread([&] {
    EXPECT_EQ(runEntry(false), 1u);
    EXPECT_EQ(runEntry(true), 7u);
    EXPECT_EQ(runEntry(false), 1u) << "a hook without a stub does nothing";
  }).join();
}

}  // namespace
}  // namespace tvx::test
