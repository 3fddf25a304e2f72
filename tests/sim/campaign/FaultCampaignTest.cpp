// The fault campaign judges the reaction to each failed call: small stand-in
// modules that react well, stay silent, spin or misuse the platform after a
// failure get the verdicts they deserve.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/boot/Scenario.h"
#include "sim/campaign/FaultCampaign.h"
#include "sim/campaign/FaultOracle.h"
#include "sim/pei/StatusCodeListener.h"

namespace tvx::sim {
namespace {

constexpr EFI_GUID kTvxInitCompletePpi = {0x2E090406, 0x4938, 0xB392, {0x9E, 0x8A, 0x3F, 0x94, 0x9C, 0x95, 0x60, 0x58}};
constexpr EFI_PEI_PPI_DESCRIPTOR kComplete = {EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST,
                                              const_cast<EFI_GUID*>(&kTvxInitCompletePpi), nullptr};

// An assertion as the module's debug library reports it: the record's line
// at byte 20, its file name at 32, then the description.
void reportAssertion(const EFI_PEI_SERVICES** services, const char* description) {
  std::vector<uint8_t> record(32, 0);
  record[20] = 1;
  const std::string names = std::string("Stand-in.c") + '\0' + description + '\0';
  record.insert(record.end(), names.begin(), names.end());
  std::vector<uint64_t> buffer((sizeof(EFI_STATUS_CODE_DATA) + record.size() + 7) / 8);
  auto* header = reinterpret_cast<EFI_STATUS_CODE_DATA*>(buffer.data());
  header->HeaderSize = sizeof(EFI_STATUS_CODE_DATA);
  header->Size = static_cast<UINT16>(record.size());
  std::memcpy(header + 1, record.data(), record.size());
  (*services)->ReportStatusCode(services, 0x90000002, 0x03050007, 0, nullptr, header);
}

enum class Reaction { Assert, Ignore, Spin, Misuse };

// A module that allocates, locates the PCD PPI, reports progress and
// installs its completion PPI, and reacts to a failed allocation as told.
template <Reaction OnFailedAllocation>
EFI_STATUS EFIAPI standIn(EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES** services) {
  void* pcd = nullptr;
  if ((*services)->LocatePpi(services, &gEfiPeiPcdPpiGuid, 0, nullptr, &pcd) != EFI_SUCCESS) {
    reportAssertion(services, "!EFI_ERROR (Status)");
    return EFI_NOT_FOUND;
  }
  (*services)->ReportStatusCode(services, 0x1, 0x2, 0, nullptr, nullptr);
  void* buffer = nullptr;
  if ((*services)->AllocatePool(services, 32, &buffer) != EFI_SUCCESS) {
    switch (OnFailedAllocation) {
      case Reaction::Assert:
        reportAssertion(services, "Buffer != ((void *) 0)");
        break;
      case Reaction::Ignore:
        break;
      case Reaction::Spin: {
        void* stall = nullptr;
        (*services)->LocatePpi(services, &gEfiPeiStallPpiGuid, 0, nullptr, &stall);
        for (;;) static_cast<const EFI_PEI_STALL_PPI*>(stall)->Stall(services, nullptr, 1000000);
      }
      case Reaction::Misuse:
        reportAssertion(services, "Buffer != ((void *) 0)");
        static_cast<const EFI_PEI_PCD_PPI*>(pcd)->Get8(nullptr, 1);
        break;
    }
  }
  if ((*services)->InstallPpi(services, &kComplete) != EFI_SUCCESS) reportAssertion(services, "!EFI_ERROR (Status)");
  return EFI_SUCCESS;
}

// Every case of the campaign against the stand-in, by case id.
std::map<std::string, CaseResult> runAll(EFI_PEIM_ENTRY_POINT2 entry) {
  const std::unique_ptr<CampaignPlan> plan = faultCampaign().plan(defaultScenario(), entry);
  std::map<std::string, CaseResult> results;
  for (std::size_t i = 0; i < plan->caseCount(); ++i) results[plan->caseName(i).id] = plan->runCase(i);
  return results;
}

TEST(FaultCampaignTest, EveryCallOfTheBootIsFailedOnce) {
  const auto results = runAll(&standIn<Reaction::Assert>);
  std::vector<std::string> ids;
  for (const auto& [id, result] : results) ids.push_back(id);
  EXPECT_EQ(ids, (std::vector<std::string>{"AllocatePool#1", "InstallPpi#1", "LocatePpi#1", "ReportStatusCode#1"}));
  for (const auto& [id, result] : results) {
    EXPECT_EQ(result.verdict, Verdict::Pass) << id << ": " << result.detail;
  }
  EXPECT_EQ(results.at("LocatePpi#1").outcome, "returned Not Found");
  EXPECT_NE(results.at("AllocatePool#1").detail.find("1 assertion after it, first \"Buffer != ((void *) 0)\""),
            std::string::npos)
      << results.at("AllocatePool#1").detail;
  // The completion PPI's own failure is asserted and the entry still succeeds.
  EXPECT_EQ(results.at("InstallPpi#1").outcome, "returned Success");
}

TEST(FaultCampaignTest, AFailureNothingReportsIsAFinding) {
  const CaseResult result = runAll(&standIn<Reaction::Ignore>).at("AllocatePool#1");
  EXPECT_EQ(result.verdict, Verdict::Fail);
  EXPECT_NE(result.detail.find("no assertion reports the failed allocation"), std::string::npos) << result.detail;
}

TEST(FaultCampaignTest, ABootThatHangsAfterAFailureIsAFinding) {
  const CaseResult result = runAll(&standIn<Reaction::Spin>).at("AllocatePool#1");
  EXPECT_EQ(result.verdict, Verdict::Fail);
  EXPECT_EQ(result.outcome, "hang");
  EXPECT_NE(result.detail.find("the boot hangs"), std::string::npos) << result.detail;
}

TEST(FaultCampaignTest, AMisuseOfThePlatformAfterAFailureIsAFinding) {
  const CaseResult result = runAll(&standIn<Reaction::Misuse>).at("AllocatePool#1");
  EXPECT_EQ(result.verdict, Verdict::Fail);
  EXPECT_NE(result.detail.find("platform fault: PCD: Get8 <null token space>"), std::string::npos) << result.detail;
}

// A boot that returns Success after a failed call it does not report must
// leave locked each region the boot without the failure locks; a region
// that boot leaves open, a boot that does not return (no audit), and a
// failure the boot reports (an assertion after it, with or without an
// error returned) are no finding.
TEST(FaultOracleTest, ARegionLeftUnlockedAfterAnUnreportedFailureIsAFinding) {
  const std::string hiddenOpen = "descriptor 0 (hidden region) is 0x00000000, without its protection bit";
  const std::string readOnlyOpen = "a write through the linear window landed in the read-only region at 0x14000";
  const std::vector<std::string> bothOpen = {hiddenOpen, readOnlyOpen};
  const struct {
    const char* name;
    std::vector<std::string> referenceFailures;
    std::optional<std::vector<std::string>> faultedFailures;  // none: the faulted boot was not audited
    const char* missed;                                       // null: a pass
    bool asserted = false;                                    // an assertion reports the failure
    uint32_t status = 0;                                      // what the entry returns
  } cases[] = {
      {"both locked, both locked", {}, std::vector<std::string>{}, nullptr},
      {"both locked, hidden open",
       {},
       std::vector<std::string>{hiddenOpen},
       "the regions are left unlocked: descriptor 0"},
      {"both locked, read-only open", {}, std::vector<std::string>{readOnlyOpen}, "left unlocked: a write through"},
      {"hidden open without the failure too", {hiddenOpen}, std::vector<std::string>{hiddenOpen}, nullptr},
      {"hidden open without it, read-only lost",
       {hiddenOpen},
       bothOpen,
       "left unlocked: a write through the linear window"},
      {"not audited", {}, std::nullopt, nullptr},
      {"both open after an asserted failure", {}, bothOpen, nullptr, true},
      {"both open after an early exit", {}, bothOpen, nullptr, true, 0x8000000E},
  };
  for (const auto& c : cases) {
    ReferenceBoot reference;
    reference.record.outcome = BootOutcome::Returned;
    reference.record.status = 0;
    reference.record.ppis = {kTvxInitCompletePpi};
    reference.record.locks = LockAuditRecord{0, 0, c.referenceFailures};
    FaultedBoot faulted;
    faulted.record = reference.record;
    faulted.record.locks.reset();
    if (c.faultedFailures) faulted.record.locks = LockAuditRecord{0, 0, *c.faultedFailures};
    faulted.injected = InjectedFault{{PeiService::ReportStatusCode, 1}, "ReportStatusCode #1", 0, std::nullopt, 0};
    if (c.asserted) {
      faulted.record.statusCodes = {LoggedStatusCode{0x80000002, kAssertionStatusValue, 0, std::nullopt}};
      faulted.record.asserts = {LoggedAssertion{"Stand-in.c", 1, "!EFI_ERROR (Status)"}};
    }
    if (c.status != 0) {
      // The entry's early exit: a service list not installed, its error
      // returned and asserted.
      faulted.injected->target.service = PeiService::InstallPpi;
      faulted.record.status = c.status;
      faulted.record.ppis.clear();
    }
    const CaseResult result = judgeFaultedBoot(reference, faulted);
    if (c.missed == nullptr) {
      EXPECT_EQ(result.verdict, Verdict::Pass) << c.name << ": " << result.detail;
    } else {
      EXPECT_EQ(result.verdict, Verdict::Fail) << c.name;
      EXPECT_NE(result.detail.find(c.missed), std::string::npos) << c.name << ": " << result.detail;
    }
  }
}

}  // namespace
}  // namespace tvx::sim
