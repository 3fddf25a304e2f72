// The power-cut campaign cuts every persistent write and judges the boots
// after it: stand-in modules that keep a two-byte configuration in CMOS
// recover from a half-written one, or power-cycle, hang or assert on it,
// and get the verdicts they deserve; and the oracle's preserved fields.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sim/boot/Scenario.h"
#include "sim/campaign/PowerCutCampaign.h"
#include "sim/campaign/PowerCutOracle.h"
#include "sim/common/BootContext.h"
#include "sim/machine/BootEnded.h"
#include "sim/machine/Machine.h"

namespace tvx::sim {
namespace {

constexpr EFI_GUID kTvxInitCompletePpi = {0x2E090406, 0x4938, 0xB392, {0x9E, 0x8A, 0x3F, 0x94, 0x9C, 0x95, 0x60, 0x58}};
constexpr EFI_PEI_PPI_DESCRIPTOR kComplete = {EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST,
                                              const_cast<EFI_GUID*>(&kTvxInitCompletePpi), nullptr};

// The stand-ins' configuration: a value byte, then a byte that marks it
// complete.
constexpr uint8_t kValue = 0x40;
constexpr uint8_t kMark = 0x41;
constexpr uint8_t kComplete8 = 0xA5;

uint8_t readCmos(uint8_t index) {
  currentBoot().machine->ioWrite(0x70, 1, index);
  return static_cast<uint8_t>(currentBoot().machine->ioRead(0x71, 1));
}

void writeCmos(uint8_t index, uint8_t value) {
  currentBoot().machine->ioWrite(0x70, 1, index);
  currentBoot().machine->ioWrite(0x71, 1, value);
}

enum class OnHalf { Recover, PowerCycle, Hang };

// A configuration found complete is trusted. Otherwise the value and then
// the mark are written and the server is power-cycled; a value without its
// mark (half written) gets the reaction given.
template <OnHalf Reaction>
EFI_STATUS EFIAPI standIn(EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES** services) {
  if (readCmos(kMark) == kComplete8) {
    (*services)->InstallPpi(services, &kComplete);
    return EFI_SUCCESS;
  }
  if (readCmos(kValue) == 1) {
    if (Reaction == OnHalf::PowerCycle) throw BootEnded(BootOutcome::PowerCycle, "half written: power cycle");
    if (Reaction == OnHalf::Hang) throw BootEnded(BootOutcome::Hang, "half written: spins");
  }
  writeCmos(kValue, 1);
  writeCmos(kMark, kComplete8);
  throw BootEnded(BootOutcome::PowerCycle, "configured: power cycle");
}

std::map<std::string, CaseResult> runAll(EFI_PEIM_ENTRY_POINT2 entry) {
  const std::unique_ptr<CampaignPlan> plan = powerCutCampaign().plan(defaultScenario(), entry);
  std::map<std::string, CaseResult> results;
  for (std::size_t i = 0; i < plan->caseCount(); ++i) results[plan->caseName(i).id] = plan->runCase(i);
  return results;
}

TEST(PowerCutCampaignTest, EveryWriteIsCutEachWayAndAModuleThatRecoversPasses) {
  const auto results = runAll(&standIn<OnHalf::Recover>);
  std::vector<std::string> ids;
  for (const auto& [id, result] : results) {
    ids.push_back(id);
    EXPECT_EQ(result.verdict, Verdict::Pass) << id << ": " << result.detail;
  }
  // Two one-byte writes: no torn case.
  EXPECT_EQ(ids, (std::vector<std::string>{"lands#1", "lands#2", "lost#1", "lost#2"}));
  EXPECT_NE(results.at("lost#2").detail.find("cmos write 2 at 0x41 (1 byte, lost): trusted again in boot 3"),
            std::string::npos)
      << results.at("lost#2").detail;
}

TEST(PowerCutCampaignTest, AModuleThatCannotLeaveAHalfWrittenConfigurationFails) {
  struct Case {
    EFI_PEIM_ENTRY_POINT2 entry;
    const char* outcome;
    const char* missed;
  };
  const Case cases[] = {
      {&standIn<OnHalf::PowerCycle>, "power-cycle",
       "no boot within 2 after the cut ends as the uncut boots do (returned Success)"},
      {&standIn<OnHalf::Hang>, "hang", "boot 2 ended as hang"},
  };
  for (const Case& c : cases) {
    const auto results = runAll(c.entry);
    // The value landed, its mark did not: the half-written configuration.
    const CaseResult& half = results.at("lost#2");
    EXPECT_EQ(half.verdict, Verdict::Fail) << c.outcome;
    EXPECT_EQ(half.outcome, c.outcome);
    EXPECT_NE(half.detail.find(c.missed), std::string::npos) << half.detail;
    // Cut before the value, nothing is half written.
    EXPECT_EQ(results.at("lost#1").verdict, Verdict::Pass) << results.at("lost#1").detail;
  }
}

// The oracle alone: a chain cut at a write of `offset` that ends trusted
// with `changed` differing from the uncut boots' NVRAM.
CaseResult judgeFieldChange(uint64_t offset, uint64_t changed, bool keepsVariableStore) {
  UncutChain uncut;
  BootRecord trusted;
  trusted.status = 0;
  MachineState state;
  state.nvram.assign(0xC0000, 0x11);
  uncut.chain.boots = {trusted};
  uncut.chain.after = {state};
  uncut.start = state;
  uncut.keepsVariableStore = keepsVariableStore;
  uncut.writes = {{PersistentStore::Nvram, offset, 1, 4}};
  BootRecord cutBoot;
  cutBoot.outcome = BootOutcome::PowerCycle;
  BootChain cut;
  cut.boots = {cutBoot, trusted};
  MachineState after = state;
  after.nvram[changed] = 0x22;
  cut.after = {after, after};
  cut.cutBoot = 1;
  return judgeCutChain(uncut, cut, 1, CutVariant::Lost);
}

TEST(PowerCutOracleTest, APreservedFieldMustSurviveUnlessItsOwnWriteWasCut) {
  struct Case {
    const char* name;
    uint64_t cutWrite;
    uint64_t changed;
    bool keepsVariableStore;
    const char* missed;  // null: passes
  };
  const Case cases[] = {
      {"Timezone/DST lost", 0x0100, 0x0342, true, "Timezone/DST differs from the uncut boots' at 0x342"},
      {"Timezone/DST's own write", 0x0340, 0x0342, true, nullptr},
      {"a write just below the field covers it", 0x033E, 0x0341, true, nullptr},
      {"hidden region", 0x0100, 0x13FFF, true, "hidden region differs from the uncut boots' at 0x13FFF"},
      {"read-only region", 0x0100, 0x14000, true, "read-only region differs from the uncut boots' at 0x14000"},
      {"variable store kept", 0x0100, 0x60000, true, "variable store differs from the uncut boots' at 0x60000"},
      {"variable store rebuilt", 0x0100, 0x60000, false, nullptr},
      {"outside every field", 0x0100, 0x1000, true, nullptr},
  };
  for (const Case& c : cases) {
    const CaseResult result = judgeFieldChange(c.cutWrite, c.changed, c.keepsVariableStore);
    if (c.missed == nullptr) {
      EXPECT_EQ(result.verdict, Verdict::Pass) << c.name << ": " << result.detail;
    } else {
      EXPECT_EQ(result.verdict, Verdict::Fail) << c.name;
      EXPECT_NE(result.detail.find(c.missed), std::string::npos) << c.name << ": " << result.detail;
    }
  }
}

TEST(PowerCutOracleTest, RegionsLeftUnlockedAfterACutFailWhereTheUncutBootsLockThem) {
  LockAuditRecord locked;
  LockAuditRecord open;
  open.failures = {"descriptor 0 (hidden region) is 0x00000000, without its protection bit"};
  for (const bool uncutLocks : {true, false}) {
    UncutChain uncut;
    BootRecord trusted;
    trusted.status = 0;
    trusted.locks = uncutLocks ? locked : open;
    uncut.chain.boots = {trusted};
    uncut.chain.after = {MachineState{}};
    uncut.writes = {{PersistentStore::Cmos, 0x40, 1, 1}};
    BootRecord cutBoot;
    cutBoot.outcome = BootOutcome::PowerCycle;
    BootRecord after = trusted;
    after.locks = open;
    BootChain cut;
    cut.boots = {cutBoot, after};
    cut.after = {MachineState{}, MachineState{}};
    cut.cutBoot = 1;
    const CaseResult result = judgeCutChain(uncut, cut, 1, CutVariant::Lost);
    if (uncutLocks) {
      EXPECT_EQ(result.verdict, Verdict::Fail);
      EXPECT_NE(result.detail.find("boot 2 left the regions unlocked: descriptor 0 (hidden region)"), std::string::npos)
          << result.detail;
    } else {
      // A module that never locks is the lock audit's finding, not the cut's.
      EXPECT_EQ(result.verdict, Verdict::Pass) << result.detail;
    }
  }
}

}  // namespace
}  // namespace tvx::sim
