// What the compiler's function hooks see of a boot: every call into and
// return from a function of the module's objects, stamped with the virtual
// clock and the machine's access counts. The host build compiles the
// firmware with -finstrument-functions (the IA32 image is unchanged, and
// module code carries no markers); CallHooks.cpp forwards the hooks to the
// recorder bound to the calling thread.
//
// Frames down to kStepDepth deep (the entry, the sequence routine and its
// steps) are kept one by one for the step table. With Detail::Calls every
// frame is also folded into a call tree for the profile and flame graph.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "sim/machine/Machine.h"

namespace tvx::sim {

class CallRecorder {
 public:
  // Off: nothing is recorded (the hooks return at once; no step table).
  enum class Detail : uint8_t { Off, Steps, Calls };
  static constexpr std::size_t kStepDepth = 3;

  // A frame no deeper than kStepDepth, in the order the frames were entered.
  struct Frame {
    const void* function;
    int32_t parent;  // index of the calling frame, -1 for a root frame
    uint64_t startNanoseconds;
    uint64_t endNanoseconds;                          // the start time while the frame is open
    std::array<uint64_t, kAccessKindCount> accesses;  // made while the frame was open
  };

  // A node of the call tree: one function reached by one path of calls.
  struct Node {
    const void* function;  // null for node 0, the tree's root above the root frames
    int32_t parent;
    int32_t firstChild = -1;
    int32_t nextSibling = -1;
    uint64_t inclusiveNanoseconds = 0;
    uint64_t calls = 0;
  };

  // Time and counts come from `machine`, which must outlive the recorder.
  CallRecorder(const Machine& machine, Detail detail);

  Detail detail() const { return detail_; }

  // The hooks. Below kStepDepth the step table needs only the depth, so
  // without Detail::Calls those frames cost a counter. Otherwise a return
  // that does not match the innermost open frame closes the frames above the
  // one it matches (and is ignored if none does).
  void enter(const void* function) {
    if (detail_ != Detail::Calls && depth_ >= kStepDepth) {
      ++depth_;
      return;
    }
    open(function);
  }
  void exit(const void* function) {
    if (detail_ != Detail::Calls && depth_ > kStepDepth) {
      --depth_;
      return;
    }
    close(function);
  }
  // Ends every open frame now: a boot that ended by unwinding past frames
  // whose exit the hooks did not see.
  void closeOpenFrames();

  const std::vector<Frame>& frames() const { return frames_; }
  const std::vector<Node>& tree() const { return tree_; }
  // The clock and the access counts when recording began.
  uint64_t startNanoseconds() const { return start_; }
  const AccessCounts& startCounts() const { return startCounts_; }

 private:
  struct Open {
    const void* function;
    int32_t frame;  // index into frames_, or -1 when deeper than kStepDepth
    int32_t node;   // index into tree_, or -1 without Detail::Calls
    uint64_t startNanoseconds;
  };

  void open(const void* function);
  void close(const void* function);
  int32_t childNode(int32_t parent, const void* function);
  void end(const Open& open);

  const Machine& machine_;
  Detail detail_;
  uint64_t start_;
  AccessCounts startCounts_;
  std::size_t depth_ = 0;    // frames open now
  std::vector<Open> stack_;  // the open frames kept (all with Detail::Calls, else the shallow ones)
  std::vector<Frame> frames_;
  std::vector<Node> tree_;
};

}  // namespace tvx::sim
