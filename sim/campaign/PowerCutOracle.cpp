// The power-cut oracle: convergence, preserved fields, and how each boot
// ended, beside the chain without the cut.
#include "sim/campaign/PowerCutOracle.h"

#include <algorithm>
#include <array>

#include "sim/boot/LockAudit.h"
#include "sim/campaign/FaultOracle.h"
#include "sim/common/StatusText.h"

namespace tvx::sim {

namespace {

// How many boots after the one the power was cut in may pass before the
// configuration is trusted again.
constexpr std::size_t kBootsToConverge = 2;

// The NVRAM map's preserved fields, as the BIOS region lays them out.
constexpr std::array<PreservedField, 4> kPreservedFields = {{
    {"Timezone/DST", 0x0340, 0x0344},
    {"hidden region", 0x10000, 0x14000},
    {"read-only region", 0x14000, 0x18000},
    {"variable store", 0x60000, 0xC0000},
}};

// The end the uncut boots come to: on a server that boots, a trusted
// configuration (the entry returns Success); on one that cannot, the same
// failure.
bool endsAs(const BootRecord& boot, const BootRecord& uncutEnd) {
  return boot.outcome == uncutEnd.outcome && boot.status == uncutEnd.status;
}

bool endsAsItMay(const BootRecord& boot) {
  return boot.outcome == BootOutcome::Returned || boot.outcome == BootOutcome::PowerCycle;
}

bool overlaps(const PersistentWrite& write, const PreservedField& field) {
  if (write.store != PersistentStore::Nvram) return false;
  const uint64_t end = write.firstByte + std::max<uint32_t>(write.width, 1);
  return write.firstByte < field.end && end > field.first;
}

bool sameBytes(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, const PreservedField& field) {
  if (a.size() < field.end || b.size() < field.end) return a.size() == b.size();
  return std::equal(a.begin() + static_cast<std::ptrdiff_t>(field.first),
                    a.begin() + static_cast<std::ptrdiff_t>(field.end),
                    b.begin() + static_cast<std::ptrdiff_t>(field.first));
}

// The first byte of the field where the two images differ.
uint64_t firstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, const PreservedField& field) {
  for (uint64_t offset = field.first; offset < field.end && offset < a.size() && offset < b.size(); ++offset) {
    if (a[offset] != b[offset]) return offset;
  }
  return field.first;
}

}  // namespace

std::span<const PreservedField> preservedFields() {
  return kPreservedFields;
}

std::string assertionText(const LoggedAssertion& assertion) {
  return assertion.file + ":" + std::to_string(assertion.line) + " " + assertion.description;
}

CaseResult judgeCutChain(const UncutChain& uncut, const BootChain& cut, uint64_t k, CutVariant variant) {
  CaseResult result;
  result.executions = cut.boots.size();
  result.outcome = cut.boots.empty() ? "no boot" : describeOutcome(cut.boots.back());
  const PersistentWrite& write = uncut.writes.at(k - 1);
  // A write into a locked region brings fewer bytes than it carries.
  const std::string reached =
      write.bytes == write.width ? "" : std::to_string(write.bytes) + " of them reach the store, ";
  const std::string where = std::string(persistentStoreName(write.store)) + " write " + std::to_string(k) + " at " +
                            hexNumber(write.firstByte) + " (" + std::to_string(write.width) +
                            (write.width == 1 ? " byte, " : " bytes, ") + reached +
                            std::string(cutVariantName(variant)) + ")";
  if (cut.cutBoot == 0) {
    result.verdict = Verdict::Error;
    result.detail = where + ": the boots never reached the write (they did not repeat the uncut ones)";
    return result;
  }

  // The region locks are judged where the uncut boots leave them locked.
  const BootRecord& uncutLast = uncut.chain.boots.back();
  std::vector<std::string> missed;
  for (std::size_t i = 0; i < cut.boots.size(); ++i) {
    const BootRecord& boot = cut.boots[i];
    const std::string which = "boot " + std::to_string(i + 1);
    if (uncutLast.locks && boot.locks) {
      if (const std::vector<std::string> lost = locksLost(*uncutLast.locks, *boot.locks); !lost.empty()) {
        missed.push_back(which + " left the regions unlocked: " + lost.front());
      }
    }
    // A boot may stop as the uncut boots stop (a debugger's breakpoint after
    // an assertion they report too).
    if (i + 1 != cut.cutBoot && !endsAsItMay(boot) && !endsAs(boot, uncutLast)) {
      missed.push_back(which + " ended as " + describeOutcome(boot));
    }
    for (const std::string& fault : boot.faults) {
      if (std::find(uncut.faults.begin(), uncut.faults.end(), fault) == uncut.faults.end()) {
        missed.push_back(which + " left a platform fault: ");
        missed.back() += fault;
        break;
      }
    }
    for (const LoggedAssertion& assertion : boot.asserts) {
      const std::string text = assertionText(assertion);
      if (std::find(uncut.assertions.begin(), uncut.assertions.end(), text) == uncut.assertions.end()) {
        missed.push_back(which + " asserted what the uncut boots do not: ");
        missed.back() += text;
        break;
      }
    }
  }

  std::size_t trustedBoot = 0;
  for (std::size_t i = cut.cutBoot; i < cut.boots.size() && i <= cut.cutBoot + kBootsToConverge - 1; ++i) {
    if (endsAs(cut.boots[i], uncutLast)) {
      trustedBoot = i + 1;
      break;
    }
  }
  if (trustedBoot == 0) {
    missed.push_back("no boot within " + std::to_string(kBootsToConverge) +
                     " after the cut ends as the uncut boots do (" + describeOutcome(uncutLast) + ")");
  } else {
    const std::vector<uint8_t>& after = cut.after.at(trustedBoot - 1).nvram;
    const std::vector<uint8_t>& expected = uncut.chain.after.back().nvram;
    for (const PreservedField& field : kPreservedFields) {
      if (overlaps(write, field)) continue;  // its own write was the one cut
      if (std::string_view(field.name) == "variable store" && !uncut.keepsVariableStore) continue;
      if (!sameBytes(after, expected, field)) {
        missed.push_back(std::string(field.name) + " differs from the uncut boots' at " +
                         hexNumber(firstDifference(after, expected, field)));
      }
    }
  }

  if (missed.empty()) {
    result.detail = where + ": " + (uncutLast.status == 0u ? "trusted again" : "ends as uncut") + " in boot " +
                    std::to_string(trustedBoot);
    return result;
  }
  result.verdict = Verdict::Fail;
  result.detail = where + ": ";
  for (std::size_t i = 0; i < missed.size(); ++i) result.detail += (i == 0 ? "" : "; ") + missed[i];
  return result;
}

}  // namespace tvx::sim
