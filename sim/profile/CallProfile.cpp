// Building the step table and the call profile from recorded frames.
#include "sim/profile/CallProfile.h"

#include <algorithm>
#include <map>
#include <span>
#include <string_view>

namespace tvx::sim {

namespace {

// Turns what a CallRecorder kept into two views: buildStepTable reads the flat list of shallow
// frames, buildCallProfile the call tree. The step table works by subtraction: a frame's time and
// accesses include its children's, so theirs are taken away and the rest becomes a remainder row.
// The call profile merges tree nodes by name, then sums the merged tree per function. Frames must
// be closed before buildStepTable runs, because an open frame's accesses still hold the machine's
// counts at entry and the unsigned subtractions would wrap.
constexpr std::string_view kEntry = "_ModuleEntryPoint";
constexpr std::string_view kSequence = "PeimInitializeTarvex";
constexpr std::string_view kEntryOwn = "_ModuleEntryPoint (own)";
constexpr std::string_view kSequenceOwn = "PeimInitializeTarvex (own)";

class StepTable {
 public:
  // A boot has a few dozen steps: a search of them allocates nothing, where
  // a map by name would copy every name twice.
  void add(std::string_view name, uint64_t calls, uint64_t nanoseconds,
           const std::array<uint64_t, kAccessKindCount>& accesses) {
    auto same = std::find_if(steps_.begin(), steps_.end(), [&](const StepCost& step) { return step.name == name; });
    if (same == steps_.end()) {
      steps_.push_back({std::string(name), 0, 0, {}});
      // push_back may move the rows and invalidate iterators, so the new row is found again from
      // the end.
      same = steps_.end() - 1;
    }
    StepCost& step = *same;
    step.calls += calls;
    step.nanoseconds += nanoseconds;
    for (std::size_t kind = 0; kind < kAccessKindCount; ++kind) step.accesses[kind] += accesses[kind];
  }
  // A remainder entry, left out when nothing was spent there.
  void addRemainder(std::string_view name, uint64_t nanoseconds,
                    const std::array<uint64_t, kAccessKindCount>& accesses) {
    const bool any =
        nanoseconds != 0 || std::any_of(accesses.begin(), accesses.end(), [](uint64_t n) { return n != 0; });
    // Zero calls, because the row is left-over time of a frame and not a further call.
    if (any) add(name, 0, nanoseconds, accesses);
  }
  std::vector<StepCost> take() { return std::move(steps_); }

 private:
  std::vector<StepCost> steps_;
};

// What a frame spent outside its children.
struct Remainder {
  uint64_t nanoseconds;
  std::array<uint64_t, kAccessKindCount> accesses;
  explicit Remainder(const CallRecorder::Frame& frame)
      : nanoseconds(frame.endNanoseconds - frame.startNanoseconds), accesses(frame.accesses) {}
  // Children run one after another inside their parent, so with closed frames the differences stay
  // at or above zero: 100 ns less children of 30 and 50 ns leaves 20.
  void subtract(const CallRecorder::Frame& child) {
    nanoseconds -= child.endNanoseconds - child.startNanoseconds;
    for (std::size_t kind = 0; kind < kAccessKindCount; ++kind) accesses[kind] -= child.accesses[kind];
  }
};

uint64_t duration(const CallRecorder::Frame& frame) {
  return frame.endNanoseconds - frame.startNanoseconds;
}

// Merges a recorder node's subtree into `frame`, children of one name as one.
void mergeInto(ProfileFrame& frame, const std::vector<CallRecorder::Node>& tree, int32_t index,
               const Symbols& symbols) {
  const CallRecorder::Node& node = tree[static_cast<std::size_t>(index)];
  frame.calls += node.calls;
  frame.inclusiveNanoseconds += node.inclusiveNanoseconds;
  for (int32_t child = node.firstChild; child != -1; child = tree[static_cast<std::size_t>(child)].nextSibling) {
    // Matching is by name, not address: two instantiations of one template share a short name, so
    // under one caller they become one frame and their figures add up.
    const std::string& name = symbols.nameOf(tree[static_cast<std::size_t>(child)].function);
    auto same = std::find_if(frame.children.begin(), frame.children.end(),
                             [&](const ProfileFrame& existing) { return existing.name == name; });
    if (same == frame.children.end()) {
      frame.children.push_back({name, 0, 0, {}});
      same = frame.children.end() - 1;
    }
    // The recursion grows only the child's own vector, so `same` stays valid while it runs.
    mergeInto(*same, tree, child, symbols);
  }
}

void totalFunctions(const ProfileFrame& frame, std::map<std::string, FunctionCost>& totals,
                    std::vector<std::string>& path) {
  FunctionCost& total = totals[frame.name];
  total.name = frame.name;
  total.calls += frame.calls;
  total.exclusiveNanoseconds += frame.exclusiveNanoseconds();
  // `path` holds the names of the callers above this frame. If A (100 ns) calls B (60 ns), which
  // calls A again (40 ns), A gets 100 inclusive, not 140. Exclusive time needs no such check: A
  // gets 40 + 40 and B 20, which add up to 100.
  if (std::find(path.begin(), path.end(), frame.name) == path.end())
    total.inclusiveNanoseconds += frame.inclusiveNanoseconds;
  path.push_back(frame.name);
  for (const ProfileFrame& child : frame.children) totalFunctions(child, totals, path);
  path.pop_back();
}

}  // namespace

std::vector<StepCost> buildStepTable(const CallRecorder& recorder, uint64_t endNanoseconds,
                                     const AccessCounts& endCounts, const Symbols& symbols) {
  const std::vector<CallRecorder::Frame>& frames = recorder.frames();
  // Each frame's children in the order they ran, as one flat list (a
  // counting sort by parent): frame i's are childList[childStart[i]] up to
  // childList[childStart[i + 1]]. One list for all frames, not one each.
  std::vector<std::size_t> childStart(frames.size() + 1, 0);
  std::vector<std::size_t> roots;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (frames[i].parent < 0) {
      roots.push_back(i);
    } else {
      // Counted one slot late so that the running sum below turns counts into start positions.
      // Parents -1, 0, 0, 1 give 0, 2, 1, 0, 0 and then 0, 2, 3, 3, 3: frame 0 owns
      // childList[0..1] and frame 1 owns childList[2].
      ++childStart[static_cast<std::size_t>(frames[i].parent) + 1];
    }
  }
  for (std::size_t i = 0; i < frames.size(); ++i) childStart[i + 1] += childStart[i];
  std::vector<std::size_t> childList(childStart.back());
  {
    // Write cursors are a copy, since `children` still needs childStart unchanged. Filling in
    // index order keeps siblings in the order they were entered.
    std::vector<std::size_t> next(childStart.begin(), childStart.end() - 1);
    for (std::size_t i = 0; i < frames.size(); ++i) {
      if (frames[i].parent >= 0) childList[next[static_cast<std::size_t>(frames[i].parent)]++] = i;
    }
  }
  auto children = [&](std::size_t parent) {
    return std::span<const std::size_t>(childList).subspan(childStart[parent],
                                                           childStart[parent + 1] - childStart[parent]);
  };

  StepTable table;
  auto addFrame = [&](const CallRecorder::Frame& frame) {
    table.add(symbols.nameOf(frame.function), 1, duration(frame), frame.accesses);
  };
  uint64_t outsideNanoseconds = endNanoseconds - recorder.startNanoseconds();
  std::array<uint64_t, kAccessKindCount> outsideAccesses{};
  for (std::size_t kind = 0; kind < kAccessKindCount; ++kind) {
    outsideAccesses[kind] = endCounts.byKind[kind] - recorder.startCounts().byKind[kind];
  }

  for (std::size_t rootIndex : roots) {
    const CallRecorder::Frame& root = frames[rootIndex];
    // Only root frames are taken off here; their figures already contain everything they called.
    outsideNanoseconds -= duration(root);
    for (std::size_t kind = 0; kind < kAccessKindCount; ++kind) outsideAccesses[kind] -= root.accesses[kind];
    if (symbols.nameOf(root.function) != kEntry) {
      addFrame(root);
      continue;
    }
    Remainder entryOwn(root);
    for (std::size_t childIndex : children(rootIndex)) {
      const CallRecorder::Frame& child = frames[childIndex];
      entryOwn.subtract(child);
      if (symbols.nameOf(child.function) != kSequence) {
        addFrame(child);
        continue;
      }
      Remainder sequenceOwn(child);
      for (std::size_t stepIndex : children(childIndex)) {
        sequenceOwn.subtract(frames[stepIndex]);
        addFrame(frames[stepIndex]);
      }
      table.addRemainder(kSequenceOwn, sequenceOwn.nanoseconds, sequenceOwn.accesses);
    }
    table.addRemainder(kEntryOwn, entryOwn.nanoseconds, entryOwn.accesses);
  }
  table.addRemainder(kOutsideTheModule, outsideNanoseconds, outsideAccesses);
  return table.take();
}

uint64_t ProfileFrame::exclusiveNanoseconds() const {
  uint64_t inChildren = 0;
  for (const ProfileFrame& child : children) inChildren += child.inclusiveNanoseconds;
  // Yields 0 rather than a wrapped value should the children add up to more than the frame.
  return inclusiveNanoseconds > inChildren ? inclusiveNanoseconds - inChildren : 0;
}

CallProfile buildCallProfile(const CallRecorder& recorder, uint64_t endNanoseconds, const Symbols& symbols) {
  CallProfile profile;
  profile.root.name = "all";
  // Node 0 has no calls or time of its own, and only its children are named, so its null function
  // is not looked up. Its figures are set below, after the merge.
  if (!recorder.tree().empty()) mergeInto(profile.root, recorder.tree(), 0, symbols);
  profile.root.calls = 1;
  uint64_t inFrames = 0;
  for (const ProfileFrame& frame : profile.root.children) inFrames += frame.inclusiveNanoseconds;
  profile.root.inclusiveNanoseconds = endNanoseconds - recorder.startNanoseconds();
  if (profile.root.inclusiveNanoseconds > inFrames) {
    // Fills the gap between the boot's total and the root frames, which leaves "all" with no
    // exclusive time.
    profile.root.children.push_back({kOutsideTheModule, 0, profile.root.inclusiveNanoseconds - inFrames, {}});
  }

  std::map<std::string, FunctionCost> totals;
  std::vector<std::string> path;
  for (const ProfileFrame& frame : profile.root.children) totalFunctions(frame, totals, path);
  // The outside row belongs in the tree but is not a function to rank.
  totals.erase(kOutsideTheModule);
  for (auto& [name, cost] : totals) profile.functions.push_back(cost);
  // The map hands the functions over by name, so a stable sort leaves equal times in name order.
  std::stable_sort(
      profile.functions.begin(), profile.functions.end(),
      [](const FunctionCost& a, const FunctionCost& b) { return a.inclusiveNanoseconds > b.inclusiveNanoseconds; });
  return profile;
}

}  // namespace tvx::sim
