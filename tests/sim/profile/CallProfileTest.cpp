// The step table and the call profile of a scripted run of the hooks: steps
// are what the sequence routine and the entry call and what runs with no
// module frame open, calls of one function are one entry, the time of the
// frames around them and outside every frame has entries of its own, and
// so the table adds up to the total; in the call tree a frame's inclusive
// time holds its children's, and recursion is counted once.
#include "sim/profile/CallProfile.h"

#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "sim/profile/ProfileOutput.h"

// Stand-ins for the module's functions: the names are what matters.
extern "C" {
[[gnu::noinline]] void _ModuleEntryPoint() {}
[[gnu::noinline]] void PeimInitializeTarvex() {}
[[gnu::noinline]] void SystemTimeLibConstructor() {}
[[gnu::noinline]] void StepA() {}
[[gnu::noinline]] void StepB() {}
[[gnu::noinline]] void Helper() {}
[[gnu::noinline]] void MemoryCallback() {}
}

namespace tvx::sim {
namespace {

const void* fn(void (*function)()) {
  return reinterpret_cast<const void*>(function);
}

// Runs the script: frames entered and left around accesses of known cost
// (each 1 us with the model below) and one 3 us delay.
struct Scripted {
  explicit Scripted(CallRecorder::Detail detail = CallRecorder::Detail::Calls)
      : machine(MachineLimits{}, oneMicrosecondEach()), recorder(machine, detail) {
    auto call = [&](void (*function)(), const std::function<void()>& body) {
      recorder.enter(fn(function));
      body();
      recorder.exit(fn(function));
    };
    machine.ioRead(0x80, 1);  // before any frame
    call(_ModuleEntryPoint, [&] {
      call(SystemTimeLibConstructor, [&] { machine.ioWrite(0x80, 1, 0); });
      call(PeimInitializeTarvex, [&] {
        machine.ioRead(0x80, 1);  // the sequence's own
        call(StepA, [&] { call(Helper, [&] { machine.memRead(0x70000000, 4); }); });
        call(StepB, [&] { machine.wait(WaitKind::Delay, 3); });
        call(StepA, [&] { machine.ioRead(0x80, 1); });
      });
      machine.ioRead(0x80, 1);  // the entry's own
    });
    call(MemoryCallback, [&] {
      machine.ioWrite(0x80, 1, 0);
      call(Helper, [&] { call(Helper, [&] { machine.ioRead(0x80, 1); }); });
    });
    recorder.exit(fn(StepB));  // a return from a frame that is not open changes nothing
    machine.ioRead(0x80, 1);   // after every frame
  }
  static CostModel oneMicrosecondEach() {
    CostModel model;
    for (auto& figures : model.ns) figures = {1000, 1000};
    return model;
  }
  Machine machine;
  CallRecorder recorder;
};

std::array<uint64_t, kAccessKindCount> accesses(uint64_t ioRead, uint64_t ioWrite, uint64_t memoryRead) {
  return {ioRead, ioWrite, memoryRead, 0};
}

class StepTableTest : public ::testing::TestWithParam<CallRecorder::Detail> {};

// With Detail::Steps the frames below the steps are only counted; the
// table is the same.
TEST_P(StepTableTest, GroupsStepsAndAddsUpToTheTotal) {
  Scripted run(GetParam());
  const std::vector<StepCost> steps =
      buildStepTable(run.recorder, run.machine.nowNanoseconds(), run.machine.accessCounts(), Symbols::ofThisProgram());
  struct Expected {
    std::string name;
    uint64_t calls, nanoseconds;
    std::array<uint64_t, kAccessKindCount> accesses;
  };
  const std::vector<Expected> expected = {
      {"SystemTimeLibConstructor", 1, 1000, accesses(0, 1, 0)},
      {"StepA", 2, 2000, accesses(1, 0, 1)},
      {"StepB", 1, 3000, accesses(0, 0, 0)},
      {"PeimInitializeTarvex (own)", 0, 1000, accesses(1, 0, 0)},
      {"_ModuleEntryPoint (own)", 0, 1000, accesses(1, 0, 0)},
      {"MemoryCallback", 1, 2000, accesses(1, 1, 0)},
      {kOutsideTheModule, 0, 2000, accesses(2, 0, 0)},
  };
  ASSERT_EQ(steps.size(), expected.size());
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(steps[i].name, expected[i].name);
    EXPECT_EQ(steps[i].calls, expected[i].calls);
    EXPECT_EQ(steps[i].nanoseconds, expected[i].nanoseconds);
    EXPECT_EQ(steps[i].accesses, expected[i].accesses);
  }
  const uint64_t sum = std::accumulate(steps.begin(), steps.end(), uint64_t{0},
                                       [](uint64_t total, const StepCost& step) { return total + step.nanoseconds; });
  EXPECT_EQ(sum, run.machine.nowNanoseconds());
}

INSTANTIATE_TEST_SUITE_P(Details, StepTableTest,
                         ::testing::Values(CallRecorder::Detail::Steps, CallRecorder::Detail::Calls),
                         [](const ::testing::TestParamInfo<CallRecorder::Detail>& param) {
                           return std::string(param.param == CallRecorder::Detail::Steps ? "Steps" : "Calls");
                         });

void checkNesting(const ProfileFrame& frame) {
  uint64_t children = 0;
  for (const ProfileFrame& child : frame.children) {
    children += child.inclusiveNanoseconds;
    checkNesting(child);
  }
  EXPECT_GE(frame.inclusiveNanoseconds, children) << frame.name;
}

TEST(CallProfileTest, TheCallTreeNestsAndCountsRecursionOnce) {
  Scripted run;
  const CallProfile profile = buildCallProfile(run.recorder, run.machine.nowNanoseconds(), Symbols::ofThisProgram());
  EXPECT_EQ(profile.root.inclusiveNanoseconds, run.machine.nowNanoseconds());
  checkNesting(profile.root);
  std::vector<std::string> roots;
  for (const ProfileFrame& frame : profile.root.children) roots.push_back(frame.name);
  EXPECT_EQ(roots, (std::vector<std::string>{"_ModuleEntryPoint", "MemoryCallback", kOutsideTheModule}));

  auto cost = [&](const std::string& name) {
    for (const FunctionCost& function : profile.functions) {
      if (function.name == name) return function;
    }
    ADD_FAILURE() << name << " missing";
    return FunctionCost{};
  };
  EXPECT_EQ(cost("StepA").calls, 2u);
  EXPECT_EQ(cost("StepA").inclusiveNanoseconds, 2000u);
  EXPECT_EQ(cost("StepA").exclusiveNanoseconds, 1000u);
  EXPECT_EQ(cost("Helper").calls, 3u);
  EXPECT_EQ(cost("Helper").inclusiveNanoseconds, 2000u);  // the inner, recursive call is inside the outer one
  EXPECT_EQ(cost("Helper").exclusiveNanoseconds, 2000u);
  EXPECT_EQ(profile.functions.front().name, "_ModuleEntryPoint");  // most inclusive time first

  // Folded stacks weigh each path by its exclusive time: together, the total.
  const std::string folded = renderFoldedStacks(profile.root);
  EXPECT_NE(folded.find("_ModuleEntryPoint;PeimInitializeTarvex;StepA;Helper 1000\n"), std::string::npos);
  EXPECT_NE(folded.find("MemoryCallback;Helper;Helper 1000\n"), std::string::npos);
  uint64_t weight = 0;
  std::istringstream lines(folded);
  for (std::string line; std::getline(lines, line);) weight += std::stoull(line.substr(line.rfind(' ') + 1));
  EXPECT_EQ(weight, run.machine.nowNanoseconds());
}

TEST(CallProfileTest, FramesLeftOpenEndWhenTheRunEnds) {
  Machine machine;
  CallRecorder recorder(machine, CallRecorder::Detail::Steps);
  recorder.enter(fn(MemoryCallback));
  recorder.enter(fn(Helper));
  machine.ioRead(0x80, 1);
  recorder.closeOpenFrames();  // a boot that ended by unwinding
  const std::vector<StepCost> steps =
      buildStepTable(recorder, machine.nowNanoseconds(), machine.accessCounts(), Symbols::ofThisProgram());
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0].name, "MemoryCallback");
  EXPECT_EQ(steps[0].nanoseconds, machine.nowNanoseconds());
  EXPECT_EQ(steps[0].accesses[0], 1u);
}

}  // namespace
}  // namespace tvx::sim
