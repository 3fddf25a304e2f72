// A boot's recorded calls turned into what a firmware engineer reads: the
// step table (one entry per step of the entry's sequence, the library
// constructors and the memory-discovered callback) and, when every call was
// recorded, the call tree with each function's inclusive and exclusive
// modelled time.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/machine/Machine.h"
#include "sim/profile/CallRecorder.h"
#include "sim/profile/Symbols.h"

namespace tvx::sim {

// The row name of modelled time spent while no function of the module ran
// (the PEI core and platform code between the module's calls).
inline constexpr const char* kOutsideTheModule = "(outside the module)";

struct StepCost {
  std::string name;
  uint64_t calls = 0;
  uint64_t nanoseconds = 0;
  std::array<uint64_t, kAccessKindCount> accesses{};
};

// The steps in the order they first ran. A step is a function that
// PeimInitializeTarvex calls, a function other than PeimInitializeTarvex
// that _ModuleEntryPoint calls (the library constructors), or a function
// entered with no module frame open (the memory-discovered callback, or a
// routine a test calls directly); calls of one function are one entry. The
// time those frames spend outside their steps is an entry named after them
// with " (own)", and the time outside every module frame one named
// kOutsideTheModule, so that the entries add up to the boot's total.
std::vector<StepCost> buildStepTable(const CallRecorder& recorder, uint64_t endNanoseconds,
                                     const AccessCounts& endCounts, const Symbols& symbols);

// One frame of the call tree, calls of one function by one path merged.
struct ProfileFrame {
  std::string name;
  uint64_t calls = 0;
  uint64_t inclusiveNanoseconds = 0;
  std::vector<ProfileFrame> children;
  uint64_t exclusiveNanoseconds() const;
};

// A function's total over every path that reaches it. Inclusive time counts
// only its outermost activations, so recursion is not counted twice.
struct FunctionCost {
  std::string name;
  uint64_t calls = 0;
  uint64_t inclusiveNanoseconds = 0;
  uint64_t exclusiveNanoseconds = 0;
};

struct CallProfile {
  ProfileFrame root;                    // "all": the boot's total; its children the root frames
  std::vector<FunctionCost> functions;  // most inclusive time first
};

// The profile of a recorder with Detail::Calls.
CallProfile buildCallProfile(const CallRecorder& recorder, uint64_t endNanoseconds, const Symbols& symbols);

}  // namespace tvx::sim
