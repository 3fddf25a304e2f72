// Booting both processors and comparing what they did.
#include "sim/cpu/CpuComparison.h"

#include <algorithm>
#include <cstdio>
#include <functional>

#include "sim/boot/KnownGuids.h"
#include "sim/common/GuidText.h"
#include "sim/common/StatusText.h"
#include "sim/cpu/EmulatedBoot.h"
#include "sim/cpu/GuestLayout.h"

namespace tvx::sim {

namespace {

// Accesses shown before the first differing one.
constexpr std::size_t kContextAccesses = 6;

// Appends each access to a trace it only borrows, so the vector must outlive the recorder. With a
// processor it also notes the EIP of the moment; a null processor marks the host run, whose
// entries get EIP 0.
class TraceRecorder final : public AccessObserver {
 public:
  TraceRecorder(std::vector<TracedAccess>& trace, const EmulatedCpu* cpu) : trace_(trace), cpu_(cpu) {}
  void onAccess(const Access& access) override { trace_.push_back({access, cpu_ != nullptr ? cpu_->eip() : 0}); }

 private:
  std::vector<TracedAccess>& trace_;
  const EmulatedCpu* cpu_;
};

// digits is the least number of digits, filled with zeros: hex(10, 4) is "0x000A" and hex(10) is
// "0xA". A longer value is shown in full.
std::string hex(uint64_t value, int digits = 0) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%0*llX", digits, static_cast<unsigned long long>(value));
  return text;
}

std::string traced(const TracedAccess& access, const ImageSymbols* symbols) {
  std::string text = describeAccess(access.access);
  // Symbols are looked up by offset from the image base. An EIP below the base would wrap in the
  // unsigned subtraction, so such an access gets no function name.
  if (symbols != nullptr && access.eip >= guest::kImageBase) {
    const std::string where = symbols->describe(access.eip - guest::kImageBase);
    if (!where.empty()) text += "  (in " + where + ")";
  }
  return text;
}

// Fills just the three texts; context, outcomes and callers stay empty for the callers that have
// them.
CpuDifference differenceAt(std::string what, std::string host, std::string emulated) {
  CpuDifference difference;
  difference.what = std::move(what);
  difference.host = std::move(host);
  difference.emulated = std::move(emulated);
  return difference;
}

std::string outcomeText(const BootRecord& boot) {
  std::string text = outcomeName(boot.outcome);
  if (boot.status) text += " with " + statusName(*boot.status) + " (" + hex32(*boot.status) + ")";
  if (!boot.reason.empty()) text += ": " + boot.reason;
  return text;
}

// Compares two lists item by item with `text`; the first difference names
// the item by `label` and its index, and shows up to three items before it.
template <typename Item>
std::optional<CpuDifference> compareLists(const std::string& label, const std::vector<Item>& host,
                                          const std::vector<Item>& emulated,
                                          const std::function<std::string(const Item&)>& text) {
  const std::size_t common = std::min(host.size(), emulated.size());
  // Goes one step past the shorter list, so that a list which is merely the start of the other
  // still differs. With 2 host items and 3 equal-so-far emulated ones, i = 2 reports item 3 with
  // "(no more)" for the host.
  for (std::size_t i = 0; i <= common; ++i) {
    const bool hostEnds = i == host.size();
    const bool emulatedEnds = i == emulated.size();
    if (hostEnds && emulatedEnds) return std::nullopt;
    const std::string hostText = hostEnds ? "(no more)" : text(host[i]);
    const std::string emulatedText = emulatedEnds ? "(no more)" : text(emulated[i]);
    // Items are compared by their text, so a field that the text function leaves out can never
    // count as a difference.
    if (hostEnds || emulatedEnds || hostText != emulatedText) {
      CpuDifference difference = differenceAt(label + " " + std::to_string(i + 1), hostText, emulatedText);
      // The start is held at 0 because i - 3 would wrap for the first items. Everything before i
      // had equal texts, so the host's lines stand for both sides.
      for (std::size_t j = i >= 3 ? i - 3 : 0; j < i; ++j) difference.context.push_back(text(host[j]));
      return difference;
    }
  }
  return std::nullopt;
}

std::optional<CpuDifference> compareBytes(const std::string& label, const std::vector<uint8_t>& host,
                                          const std::vector<uint8_t>& emulated) {
  // The sizes must agree first: mismatch walks the emulated bytes for the host's length and would
  // run past the end of a shorter vector.
  if (host.size() != emulated.size()) {
    return differenceAt(label + " size", std::to_string(host.size()) + " bytes",
                        std::to_string(emulated.size()) + " bytes");
  }
  const auto [h, e] = std::mismatch(host.begin(), host.end(), emulated.begin());
  if (h == host.end()) return std::nullopt;
  const auto offset = static_cast<uint64_t>(h - host.begin());
  return differenceAt(label + " byte " + hex(offset), hex(*h, 2), hex(*e, 2));
}

// True when `piece` is the part of the host block copy `block` from its
// byte `offset` on: an access of the block's kind at that address, of 1, 2,
// 4 or 8 bytes aligned to its size, that ends inside the block. Pieces in a
// row then cover each of the block's bytes once, in ascending order.
bool isPieceOf(const Access& piece, const Access& block, uint32_t offset) {
  const uint32_t size = piece.size;
  const bool width = size == 1 || size == 2 || size == 4 || size == 8;
  // The value is not compared, only kind and place. For a 6-byte block at 0x1000, a 4-byte piece
  // at offset 0 and then a 2-byte piece at offset 4 fit; a 4-byte piece at offset 4 does not, as
  // only 2 bytes are left. The caller keeps offset below block.size, so the subtraction cannot
  // wrap.
  return !piece.block && piece.kind == block.kind && piece.address == block.address + offset && width &&
         piece.address % size == 0 && size <= block.size - offset;
}

// The emulated trace against the host one, with each host block copy
// matched by a run of accesses that covers its addresses in order.
std::optional<CpuDifference> compareTraces(const std::vector<TracedAccess>& host,
                                           const std::vector<TracedAccess>& emulated, const ImageSymbols* symbols) {
  // The next emulated access to be matched. It moves apart from the host index, since one host
  // block may use up many emulated accesses.
  std::size_t e = 0;
  auto context = [&](std::size_t end) {
    std::vector<std::string> lines;
    // Shows the accesses just before end, without end itself; near the start of the trace there
    // are fewer than kContextAccesses.
    for (std::size_t i = end >= kContextAccesses ? end - kContextAccesses : 0; i < end; ++i) {
      lines.push_back("emulated access " + std::to_string(i + 1) + ": " + traced(emulated[i], symbols));
    }
    return lines;
  };
  // Reads e as it stands, so it must be called while e is still at the access that failed to
  // match.
  auto differ = [&](std::size_t hostIndex, const std::string& hostText) {
    const std::string emulatedText = e < emulated.size() ? traced(emulated[e], symbols) : "(no more accesses)";
    CpuDifference difference =
        differenceAt("access " + std::to_string(hostIndex + 1) + " (emulated access " + std::to_string(e + 1) + ")",
                     hostText, emulatedText);
    difference.context = context(e);
    // Left unset when the emulated trace ran out: there is then no access whose source compareCpus
    // could look up.
    if (e < emulated.size()) difference.emulatedAccess = e;
    return difference;
  };
  for (std::size_t h = 0; h < host.size(); ++h) {
    const Access& expected = host[h].access;
    if (expected.block) {
      // The step adds the size of the piece just accepted and moves e past it. A 7-byte block at
      // 0x1001 can be met by 1 byte at offset 0, 2 at offset 1 and 4 at offset 3, after which i is
      // 7. An empty block uses up no emulated access.
      for (uint32_t i = 0; i < expected.size; i += emulated[e++].access.size) {
        if (e >= emulated.size() || !isPieceOf(emulated[e].access, expected, i)) {
          return differ(h, describeAccess(expected) + ", from its byte " + std::to_string(i) + ": " +
                               accessKindName(expected.kind) + " " + hex(expected.address + i, 8) +
                               " in pieces of 1, 2, 4 or 8 bytes, each aligned to its size");
        }
      }
      continue;
    }
    // A single access must agree in kind, address, size and value. The EIP is left out, as the
    // host side has none.
    const bool matches = e < emulated.size() && !emulated[e].access.block && emulated[e].access.kind == expected.kind &&
                         emulated[e].access.address == expected.address && emulated[e].access.size == expected.size &&
                         emulated[e].access.value == expected.value;
    if (!matches) return differ(h, describeAccess(expected));
    ++e;
  }
  // The host trace is used up here, so any emulated access left over is one that the host did not
  // make.
  if (e < emulated.size()) return differ(host.size(), "(no more accesses)");
  return std::nullopt;
}

// Watches for one access of the trace and keeps the guest's exact EIP and
// the image's probable call chain at that moment.
class CallerProbe final : public AccessObserver {
 public:
  explicit CallerProbe(std::size_t target) : target_(target) {}
  // The processor of the boot that runs now (each boot of a run has its own).
  void follow(const EmulatedCpu& cpu) { cpu_ = &cpu; }
  void onAccess(const Access&) override {
    // The count goes up before the processor is checked, so it stays in step with the trace even
    // for accesses made while no processor is followed. follow does not reset it, which lets the
    // target lie in a later boot.
    if (seen_++ != target_ || cpu_ == nullptr) return;
    eip = cpu_->eip();
    callers = cpu_->probableCallers(kCallerDepth);
  }
  static constexpr std::size_t kCallerDepth = 8;
  uint32_t eip = 0;
  std::vector<uint32_t> callers;

 private:
  std::size_t target_;
  std::size_t seen_ = 0;
  const EmulatedCpu* cpu_ = nullptr;
};

// Where emulated access `index` was made: the exact EIP and the functions
// that led there, from a replay of the emulated boot with exact EIPs
// (deterministic, so it meets the same access).
struct AccessSource {
  // Stays 0 when the replay did not meet the access; compareCpus then keeps the EIP it recorded.
  uint32_t eip = 0;
  std::string callers;
};

AccessSource sourceOf(const Scenario& scenario, const Ia32Image& image, std::size_t index) {
  // Accesses are counted over every boot of the run, as the trace holds them.
  std::optional<CallerProbe> probe;
  EmulatedRunOptions options;
  options.exactEip = true;
  // A new probe at the start of a run begins counting at zero, just as compareCpus clears its
  // trace there. This must come before prepare, which uses the probe without checking that it
  // exists.
  options.runStarts = [&] { probe.emplace(index); };
  options.prepare = [&](BootSession& session, EmulatedCpu& cpu) {
    probe->follow(cpu);
    session.machine().addObserver(*probe);
  };
  runScenarioEmulated(scenario, image, std::nullopt, options);
  std::string chain;
  std::string previous;
  for (uint32_t returnAddress : probe->callers) {
    // The call itself ends just before the address it returns to.
    const ImageSymbol* function = image.symbols.functionAt(returnAddress - 1 - guest::kImageBase);
    // Neighbouring entries of one function are merged, and addresses outside known functions are
    // passed over: entries in A, A and B read "A < B".
    if (function == nullptr || function->names.front() == previous) continue;
    previous = function->names.front();
    chain += (chain.empty() ? "" : " < ") + previous;
  }
  return {probe->eip, chain};
}

}  // namespace

// The parts after the two sides appear only when filled: firstDifference sets the outcomes for a
// difference in the traces alone, and compareCpus adds the callers after its replay.
std::string describeDifference(const CpuDifference& difference) {
  std::string text = "the processors differ at " + difference.what + "\n";
  text += "  host:     " + difference.host + "\n";
  text += "  emulated: " + difference.emulated + "\n";
  if (!difference.emulatedCallers.empty()) {
    text += "            called from " + difference.emulatedCallers + " (as the stack shows)\n";
  }
  if (difference.outcomes) {
    text += "  the boots ended differently too:\n";
    text += "    host:     " + difference.outcomes->first + "\n";
    text += "    emulated: " + difference.outcomes->second + "\n";
  }
  if (!difference.context.empty()) {
    text += "  before it, both did:\n";
    for (const std::string& line : difference.context) text += "    " + line + "\n";
  }
  return text;
}

// I/O ports are 16 bits wide and get four digits, other addresses eight. The value is padded to
// the access size, so a 2-byte access of 5 reads "size 2 value 0x0005". A block shows only its
// length.
std::string describeAccess(const Access& access) {
  std::string text =
      std::string(accessKindName(access.kind)) + " " +
      hex(access.address, access.kind == AccessKind::IoRead || access.kind == AccessKind::IoWrite ? 4 : 8);
  if (access.block) return text + " block of " + std::to_string(access.size) + " bytes";
  return text + " size " + std::to_string(access.size) + " value " +
         hex(access.value, 2 * static_cast<int>(access.size));
}

namespace {

// The first difference between two boots of the same number, their
// accesses aside.
std::optional<CpuDifference> bootDifference(const BootRecord& h, const BootRecord& e) {
  // Just the first mismatch is returned, so the order of these checks decides what is reported.
  // The reason is shown by outcomeText but not compared: two boots that end alike for differently
  // worded reasons still match.
  if (!(h.outcome == e.outcome && h.status == e.status)) {
    return differenceAt("outcome", outcomeText(h), outcomeText(e));
  }
  if (auto difference =
          compareLists<std::string>("debug log line", h.log, e.log, [](const std::string& line) { return line; })) {
    return difference;
  }
  if (auto difference = compareLists<LoggedAssertion>("assertion", h.asserts, e.asserts, [](const LoggedAssertion& a) {
        return a.file + ":" + std::to_string(a.line) + ": " + a.description;
      })) {
    return difference;
  }
  // A code without a data type leaves that part of the text out, so it differs from one that is
  // otherwise equal but carries data.
  if (auto difference =
          compareLists<LoggedStatusCode>("status code", h.statusCodes, e.statusCodes, [](const LoggedStatusCode& c) {
            return "type " + hex32(c.type) + " value " + hex32(c.value) + " instance " + std::to_string(c.instance) +
                   (c.dataType ? " data " + formatGuid(*c.dataType) : "");
          })) {
    return difference;
  }
  // The type is part of the text, so an equal value held under another type is a difference.
  if (auto difference = compareLists<PcdValue>("PCD", h.pcds, e.pcds, [](const PcdValue& pcd) {
        return formatGuid(pcd.space) + "/" + hexNumber(pcd.token) + " = " + hexNumber(pcd.value) + " (" +
               pcdTypeName(pcd.type) + ")";
      })) {
    return difference;
  }
  // Lists are matched by position, so the same PPIs in another order differ. The name only helps
  // the reader, as the GUID already decides.
  if (auto difference = compareLists<EFI_GUID>("PPI", h.ppis, e.ppis, [](const EFI_GUID& ppi) {
        const std::string name = knownGuidName(ppi);
        return formatGuid(ppi) + (name.empty() ? "" : "  " + name);
      })) {
    return difference;
  }
  // The whole data goes into the text, which is what makes a single changed byte count.
  if (auto difference = compareLists<GuidHobRecord>("HOB", h.hobs, e.hobs, [](const GuidHobRecord& hob) {
        std::string text = formatGuid(hob.guid) + ":";
        for (uint8_t byte : hob.data) {
          // Room for exactly a space, two digits and the terminator.
          char digits[4];
          std::snprintf(digits, sizeof digits, " %02X", byte);
          text += digits;
        }
        return text;
      })) {
    return difference;
  }
  if (auto difference = compareLists<std::string>("platform fault", h.faults, e.faults,
                                                  [](const std::string& fault) { return fault; })) {
    return difference;
  }
  return std::nullopt;
}

}  // namespace

// Works from cause to effect: traces, number of boots, the records of each boot, and last the
// stored NVRAM and CMOS. Both runs must hold at least one boot, because the last record of each is
// taken before anything is checked.
std::optional<CpuDifference> firstDifference(const CpuRun& host, const CpuRun& emulated) {
  const std::vector<BootRecord>& hostBoots = host.result.report.boots;
  const std::vector<BootRecord>& emulatedBoots = emulated.result.report.boots;

  // The accesses first (every boot's, in turn): the earliest thing done
  // differently explains the rest, an outcome that differs included.
  const BootRecord& h = hostBoots.back();
  const BootRecord& e = emulatedBoots.back();
  const bool sameOutcome = hostBoots.size() == emulatedBoots.size() && h.outcome == e.outcome && h.status == e.status;
  if (auto difference = compareTraces(host.trace, emulated.trace, emulated.symbols)) {
    // The traces differ first, but a reader also needs to know that the runs ended differently, so
    // both endings are attached to that difference.
    if (!sameOutcome) difference->outcomes = {outcomeText(h), outcomeText(e)};
    return difference;
  }
  // Must come before the loop below, which indexes both lists by the host's length.
  if (hostBoots.size() != emulatedBoots.size()) {
    return differenceAt("boots", std::to_string(hostBoots.size()) + " boots, the last " + outcomeText(h),
                        std::to_string(emulatedBoots.size()) + " boots, the last " + outcomeText(e));
  }
  for (std::size_t index = 0; index < hostBoots.size(); ++index) {
    if (auto difference = bootDifference(hostBoots[index], emulatedBoots[index])) {
      // The boot number is added only when there is more than one boot to tell apart.
      if (hostBoots.size() > 1) difference->what = "boot " + std::to_string(index + 1) + ": " + difference->what;
      return difference;
    }
  }
  if (auto difference = compareBytes("NVRAM", host.result.finalState.nvram, emulated.result.finalState.nvram)) {
    return difference;
  }
  // Copied into vectors because compareBytes takes nothing else.
  const std::vector<uint8_t> hostCmos(host.result.finalState.cmos.begin(), host.result.finalState.cmos.end());
  const std::vector<uint8_t> emulatedCmos(emulated.result.finalState.cmos.begin(),
                                          emulated.result.finalState.cmos.end());
  return compareBytes("CMOS", hostCmos, emulatedCmos);
}

// Runs the scenario on the host, then on the emulated processor, and compares the two. If they
// part at a particular emulated access, a further emulated run through sourceOf finds where in the
// image it was made, and the difference is built again with that knowledge.
CpuComparison compareCpus(const Scenario& scenario, EFI_PEIM_ENTRY_POINT2 hostEntry, const Ia32Image& image) {
  CpuComparison comparison;
  comparison.host.result = runScenarioWith(scenario, std::nullopt, {}, {}, [&](BootSession& session) {
    // The recorder lives only as long as this callback, so it has to be removed before the return,
    // or the machine would keep a dangling observer. The trace belongs to the comparison and
    // gathers the accesses of successive boots.
    TraceRecorder recorder(comparison.host.trace, nullptr);
    session.machine().addObserver(recorder);
    BootRecord record = session.boot(hostEntry);
    session.machine().removeObserver(recorder);
    return record;
  });

  // Kept outside prepare because it must go on observing after prepare returns. It is made anew
  // for each boot, since each has its own processor to read the EIP from.
  std::optional<TraceRecorder> recorder;
  EmulatedRunOptions options;
  // A replay starts the trace again; the boots of one run add to it in turn.
  options.runStarts = [&] { comparison.emulated.trace.clear(); };
  options.prepare = [&](BootSession& session, EmulatedCpu& cpu) {
    recorder.emplace(comparison.emulated.trace, &cpu);
    session.machine().addObserver(*recorder);
  };
  comparison.emulated.result = runScenarioEmulated(scenario, image, std::nullopt, options);
  // Only a pointer is kept, so the image must outlive any use of these symbols through the
  // returned comparison.
  comparison.emulated.symbols = &image.symbols;

  comparison.difference = firstDifference(comparison.host, comparison.emulated);
  // A difference elsewhere, or a trace that ended early, names no emulated access, and the replay
  // is not needed.
  if (comparison.difference && comparison.difference->emulatedAccess) {
    // The differing access is named by its exact EIP, not by the start of
    // a translated block.
    const std::size_t index = *comparison.difference->emulatedAccess;
    const AccessSource source = sourceOf(scenario, image, index);
    // An EIP of 0 means that the probe never met the access, so the recorded one is not
    // overwritten.
    if (source.eip != 0 && index < comparison.emulated.trace.size()) {
      comparison.emulated.trace[index].eip = source.eip;
      // The texts were made with the old EIP, so they are built again. EIPs take no part in the
      // matching, so this stops at the same access as before.
      comparison.difference = firstDifference(comparison.host, comparison.emulated);
    }
    // Set last, because the repeated comparison returns a fresh difference without callers.
    comparison.difference->emulatedCallers = source.callers;
  }
  const BootRecord& boot = comparison.host.result.report.boots.front();
  // The figures come from the host run and are filled in whether or not a difference was found.
  comparison.summary = std::to_string(comparison.host.trace.size()) + " accesses, " + std::to_string(boot.log.size()) +
                       " log lines, " + std::to_string(boot.asserts.size()) + " assertions, " +
                       std::to_string(boot.pcds.size()) + " PCDs, " + std::to_string(boot.ppis.size()) +
                       " PPIs, NVRAM and CMOS";
  return comparison;
}

}  // namespace tvx::sim
