// Recording frames from the function hooks.
#include "sim/profile/CallRecorder.h"

namespace tvx::sim {

// Keeps a stack of open calls and writes two records from it: a flat list of frames down to
// kStepDepth and, with Detail::Calls, a tree with one node per call path. A call gets its place in
// both on entry, so parents precede children, but its time and counts are settled only in end().
// If calls may still be open, closeOpenFrames() has to run before the records are read.
CallRecorder::CallRecorder(const Machine& machine, Detail detail)
    : machine_(machine), detail_(detail), start_(machine.nowNanoseconds()), startCounts_(machine.accessCounts()) {
  stack_.reserve(64);
  if (detail_ == Detail::Calls) tree_.push_back({nullptr, -1});
}

int32_t CallRecorder::childNode(int32_t parent, const void* function) {
  // `link` is the slot to fill, firstChild or the last nextSibling, so a childless parent needs no
  // special case and siblings stay in order of first call.
  int32_t* link = &tree_[static_cast<std::size_t>(parent)].firstChild;
  while (*link != -1) {
    if (tree_[static_cast<std::size_t>(*link)].function == function) return *link;
    link = &tree_[static_cast<std::size_t>(*link)].nextSibling;
  }
  const auto index = static_cast<int32_t>(tree_.size());
  *link = index;  // before the push_back, which may move the nodes
  tree_.push_back({function, parent});
  return index;
}

void CallRecorder::open(const void* function) {
  ++depth_;
  const uint64_t now = machine_.nowNanoseconds();
  Open open{function, -1, -1, now};
  if (depth_ <= kStepDepth) {
    const int32_t parent = stack_.empty() ? -1 : stack_.back().frame;
    open.frame = static_cast<int32_t>(frames_.size());
    Frame frame{function, parent, now, now, {}};
    frame.accesses = machine_.accessCounts().byKind;  // the counts at entry until the frame closes
    frames_.push_back(frame);
  }
  if (detail_ == Detail::Calls) open.node = childNode(stack_.empty() ? 0 : stack_.back().node, function);
  stack_.push_back(open);
}

void CallRecorder::end(const Open& open) {
  const uint64_t now = machine_.nowNanoseconds();
  if (open.frame >= 0) {
    Frame& frame = frames_[static_cast<std::size_t>(open.frame)];
    frame.endNanoseconds = now;
    const auto& counts = machine_.accessCounts().byKind;
    for (std::size_t kind = 0; kind < kAccessKindCount; ++kind)
      frame.accesses[kind] = counts[kind] - frame.accesses[kind];
  }
  if (open.node >= 0) {
    Node& node = tree_[static_cast<std::size_t>(open.node)];
    node.inclusiveNanoseconds += now - open.startNanoseconds;
    ++node.calls;
  }
}

void CallRecorder::close(const void* function) {
  // Searches from the innermost call outwards, so recursion closes its latest activation first.
  // With A, B and C open, a return from A ends C, B and then A.
  for (std::size_t depth = stack_.size(); depth-- > 0;) {
    if (stack_[depth].function != function) continue;
    while (stack_.size() > depth) {
      end(stack_.back());
      stack_.pop_back();
    }
    depth_ = stack_.size();
    return;
  }
}

void CallRecorder::closeOpenFrames() {
  while (!stack_.empty()) {
    end(stack_.back());
    stack_.pop_back();
  }
  depth_ = 0;
}

}  // namespace tvx::sim
