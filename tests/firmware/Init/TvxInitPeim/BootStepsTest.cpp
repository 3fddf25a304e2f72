// The step table and call profile of real boots: the steps of the entry's
// sequence in their order for each pass, the memory-discovered callback,
// entries that add up to the boot's modelled time and access counts (also
// when the boot ends inside a step), and a call tree that nests.
#include "tests/firmware/support/ModuleTest.h"

#include <numeric>

namespace tvx::test {
namespace {

// Names keep the order of the record's steps, and a step recorded twice appears twice.
std::vector<std::string> stepNames(const sim::BootRecord& record) {
  std::vector<std::string> names;
  for (const sim::StepCost& step : record.steps) names.push_back(step.name);
  return names;
}

// Whether `wanted` appear in `names` in this order (other names between).
bool inOrder(const std::vector<std::string>& names, const std::vector<std::string>& wanted) {
  auto at = names.begin();
  for (const std::string& name : wanted) {
    // The search resumes at the last match, not after it, so a name listed twice in a row is met
    // by a single entry. The lists in these tests name each step once.
    at = std::find(at, names.end(), name);
    if (at == names.end()) return false;
  }
  return true;
}

// Both comparisons are exact, so time or an access that falls outside the steps, or is charged to
// two of them, fails the test.
void expectTheStepsAddUp(const sim::BootRecord& record) {
  uint64_t nanoseconds = 0;
  // The braces zero the counters; without them the sums would start from indeterminate values.
  std::array<uint64_t, sim::kAccessKindCount> accesses{};
  for (const sim::StepCost& step : record.steps) {
    nanoseconds += step.nanoseconds;
    for (std::size_t kind = 0; kind < sim::kAccessKindCount; ++kind) accesses[kind] += step.accesses[kind];
  }
  EXPECT_EQ(nanoseconds, record.modelledNanoseconds);
  EXPECT_EQ(accesses, record.accesses.byKind);
}

// One kind of pass: resetSequence selects it, sequence must appear as a subsequence of the
// recorded steps, and absent must not appear anywhere among them.
struct PassCase {
  const char* name;
  uint8_t resetSequence;
  std::vector<std::string> sequence;  // in this order
  std::vector<std::string> absent;
};

class BootStepsTest : public ModuleTest, public ::testing::WithParamInterface<PassCase> {};

TEST_P(BootStepsTest, StepsFollowTheSequenceAndAddUpToTheBoot) {
  scenario.server.asic.resetSequence = GetParam().resetSequence;
  const sim::BootRecord record = boot();
  // A boot that ended early would lack its later steps, so the test stops here rather than report
  // each missing name.
  ASSERT_EQ(record.outcome, sim::BootOutcome::Returned);
  const std::vector<std::string> names = stepNames(record);
  EXPECT_TRUE(inOrder(names, GetParam().sequence)) << ::testing::PrintToString(names);
  for (const std::string& name : GetParam().absent) {
    EXPECT_EQ(std::count(names.begin(), names.end(), name), 0) << name;
  }
  expectTheStepsAddUp(record);
  for (const sim::StepCost& step : record.steps) {
    // These two steps both enumerate, which writes memory-mapped registers, so a zero count would
    // mean their cost was charged elsewhere. The sequence check above has already required both to
    // be present; otherwise this loop could pass without checking anything.
    if (step.name == "FindandEnumerateTarvex" || step.name == "TvxMemoryDiscoveredPpiNotifyCallback") {
      EXPECT_GT(step.accesses[static_cast<std::size_t>(sim::AccessKind::MemoryWrite)], 0u) << step.name;
      EXPECT_GT(step.nanoseconds, 0u) << step.name;
    }
  }
}

// The steps both passes share ahead of the part that differs between them.
const std::vector<std::string> kBefore = {"SystemTimeLibConstructor",
                                          "DebugLevelHobConstructor",
                                          "InitializeFn0Services",
                                          "InitializeFn2Services",
                                          "LocateRequiredPpi",
                                          "TvxAsicEarlySetup",
                                          "FindandEnumerateTarvex",
                                          "InitEVideo",
                                          "TarvexGpiInit",
                                          "CheckDefaultBinary",
                                          "FirstTimePei"};
const std::vector<std::string> kAfter = {"TarvexUHCIControl", "DisableTarvexSNAFunction", "ConfigureUarts",
                                         "SerialPortInitialize", "SaveCommonSettingsToPcd"};

// The first list is taken by value and extended, so the shared constants stay unchanged for the
// next case.
std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b,
                                const std::vector<std::string>& c) {
  a.insert(a.end(), b.begin(), b.end());
  a.insert(a.end(), c.begin(), c.end());
  return a;
}

// Each case is the shared start, the steps of its own pass, then the shared end with its own tail.
// The inner call builds that end and passes an empty third list. Steps required of one pass alone
// are listed as absent in the other.
INSTANTIATE_TEST_SUITE_P(
    Passes, BootStepsTest,
    ::testing::Values(PassCase{"FirstPass",
                               0x00,
                               joined(kBefore,
                                      {"HandleSystemConfiguration", "HandleEraseDefaultsRequest", "ScrubEvValues",
                                       "ChecksumZtCmos", "IopPostStatus"},
                                      joined(kAfter, {"DrawSplashScreen", "TvxMemoryDiscoveredPpiNotifyCallback"}, {})),
                               {"ClearUserPhysicalPresence", "LockNvramRegions"}},
                      PassCase{"LaterPass",
                               0x01,
                               joined(kBefore, {"ClearUserPhysicalPresence", "LockNvramRegions"},
                                      joined(kAfter, {"TvxMemoryDiscoveredPpiNotifyCallback"}, {})),
                               {"HandleSystemConfiguration", "IopPostStatus", "DrawSplashScreen"}}),
    [](const ::testing::TestParamInfo<PassCase>& param) { return std::string(param.param.name); });

class EndedBootStepsTest : public ModuleTest {};

TEST_F(EndedBootStepsTest, ABootThatEndsInsideAStepStillAddsUp) {
  scenario.server.cmos[sim::kCmosBankSize] = 2;       // debug code on; a failed assertion breaks
  scenario.server.asic.functions[2].present = false;  // the bus set-up asserts function 2's identifier
  const sim::BootRecord record = boot();
  ASSERT_EQ(record.outcome, sim::BootOutcome::Breakpoint);
  // Calling back() on an empty table would be undefined, so this has to stop the test.
  ASSERT_FALSE(record.steps.empty());
  // InitializeFn0Services already reads function 2's identifier, so the boot breaks there and
  // never reaches InitializeFn2Services. The interrupted step must still be in the table, with its
  // cost up to the break.
  EXPECT_EQ(record.steps.back().name, "InitializeFn0Services");
  expectTheStepsAddUp(record);
}

// Checks a frame and, by recursion, its whole subtree; a frame without children sums to 0 and
// passes. The bound is not an equality because a frame may spend time of its own: 100 ns over
// children of 60 and 30 passes, over children of 60 and 50 it fails.
void expectNested(const sim::ProfileFrame& frame) {
  uint64_t children = 0;
  for (const sim::ProfileFrame& child : frame.children) {
    children += child.inclusiveNanoseconds;
    expectNested(child);
  }
  EXPECT_GE(frame.inclusiveNanoseconds, children) << frame.name;
}

TEST(BootProfileTest, EveryFramesInclusiveTimeHoldsItsChildren) {
  // The session is built directly to ask for call-level detail, which the profile checked below
  // depends on.
  sim::BootSession session(trustedScenario(), std::nullopt, sim::CallRecorder::Detail::Calls);
  const sim::BootRecord record = session.boot(_ModuleEntryPoint);
  ASSERT_TRUE(record.profile.has_value());
  // The root has to equal the boot's total, since nesting alone would also hold for a tree that
  // missed part of the boot.
  EXPECT_EQ(record.profile->root.inclusiveNanoseconds, record.modelledNanoseconds);
  expectNested(record.profile->root);
  const auto enumerate = std::find_if(record.profile->functions.begin(), record.profile->functions.end(),
                                      [](const sim::FunctionCost& fn) { return fn.name == "FindandEnumerateTarvex"; });
  // Guards the dereference below, which would be undefined on the end iterator.
  ASSERT_NE(enumerate, record.profile->functions.end());
  EXPECT_EQ(enumerate->calls, 2u);  // the entry's and the memory-discovered callback's
}

}  // namespace
}  // namespace tvx::test
