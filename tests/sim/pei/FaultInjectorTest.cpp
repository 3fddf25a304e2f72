// Failing the N-th call of a platform service: each service, called three
// times the way the module calls it, fails the second call only, with its
// documented failure and nothing of the call's effect.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "sim/boot/BootSession.h"
#include "sim/boot/Scenario.h"
#include "sim/common/GuidText.h"
#include "sim/pei/FaultInjector.h"

namespace tvx::sim {
namespace {

// Makes three calls of a service in a fresh boot session whose fault injector is set on the
// second, and checks that this one alone fails. A table gives each service a lambda that makes one
// call, plus the results expected with and without the fault. The lambda returns an Outcome, which
// pairs the result with a check that the call's side effects agree with it. The parameterised test
// compares the three outcomes, then the injector's count and the PEI core's event log. A separate
// test checks that service names convert back to their services.
constexpr EFI_GUID kAsicSpace = {0x51719025, 0x0DC6, 0x4AE7, {0xA9, 0x99, 0x5D, 0x4E, 0x82, 0x90, 0x15, 0x20}};
constexpr UINTN kIoWindowBase = 0x1000000C;  // UINT16 0x2000 on the default server
// GUID of the first PPI that the InstallPpi case installs and of the one the NotifyPpi case waits
// for.
constexpr EFI_GUID kProbeGuid = {0x0BADF00D, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};
const int kInterface = 1;

// What a call gave: its status, or for a get the value read, and whether
// what it left behind agrees with it.
struct Outcome {
  uint64_t result;
  bool consistent;
};

// The call argument counts from 0, while the injector's ordinal counts from 1.
struct ServiceCase {
  const char* name;
  PeiService service;
  std::function<Outcome(BootSession&, int call)> call;
  uint64_t success;  // the result of a call that is not failed
  uint64_t failure;  // the result of the failed one
};

const EFI_PEI_SERVICES** services(BootSession& session) {
  return session.pei().services();
}

// Returns the last installed interface with this GUID, or null if there is none. The cases below
// use the result at once, so the session must already have the PPI installed.
template <typename Ppi>
const Ppi* located(BootSession& session, const EFI_GUID& guid) {
  void* ppi = nullptr;
  // Located through the platform's side, so that the locate is not counted.
  for (const InstalledPpi& installed : session.pei().installedPpis()) {
    if (sameGuid(installed.guid, guid)) ppi = const_cast<void*>(installed.interface);
  }
  return static_cast<const Ppi*>(ppi);
}

// Does nothing, but the descriptor needs a function: the core refuses a notify descriptor with a
// null one.
EFI_STATUS EFIAPI ignoreNotification(EFI_PEI_SERVICES**, EFI_PEI_NOTIFY_DESCRIPTOR*, VOID*) {
  return EFI_SUCCESS;
}

// The descriptors are static because the core hands out pointers to the caller's descriptors, and
// because lambdas without captures can still name static locals.
const std::vector<ServiceCase>& serviceCases() {
  static const std::vector<EFI_PEI_PPI_DESCRIPTOR> ppis = [] {
    // Static as well, since the descriptors in the list point at these GUIDs.
    static EFI_GUID guids[3] = {kProbeGuid, kProbeGuid, kProbeGuid};
    std::vector<EFI_PEI_PPI_DESCRIPTOR> list;
    for (int i = 0; i < 3; ++i) {
      // Makes the three GUIDs distinct: Data1 becomes 0x0BADF00D, 0x0BADF00E and 0x0BADF00F.
      guids[i].Data1 += static_cast<UINT32>(i);
      list.push_back({EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &guids[i],
                      const_cast<int*>(&kInterface)});
    }
    return list;
  }();
  static const EFI_PEI_NOTIFY_DESCRIPTOR notify = {
      EFI_PEI_PPI_DESCRIPTOR_NOTIFY_CALLBACK | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &kProbeGuid, &ignoreNotification};

  static const std::vector<ServiceCase> cases = {
      {"InstallPpi", PeiService::InstallPpi,
       [](BootSession& session, int call) {
         const std::size_t before = session.pei().installedPpis().size();
         const EFI_STATUS status = (*services(session))->InstallPpi(services(session), &ppis[call]);
         const bool installed = session.pei().installedPpis().size() == before + 1;
         // Success must add exactly one PPI and failure none; a mismatch either way makes the
         // outcome inconsistent.
         return Outcome{status, installed == (status == EFI_SUCCESS)};
       },
       EFI_SUCCESS, EFI_OUT_OF_RESOURCES},
      {"LocatePpi", PeiService::LocatePpi,
       [](BootSession& session, int) {
         void* ppi = nullptr;
         const EFI_STATUS status =
             (*services(session))->LocatePpi(services(session), &gEfiPeiPcdPpiGuid, 0, nullptr, &ppi);
         return Outcome{status, (ppi != nullptr) == (status == EFI_SUCCESS)};
       },
       EFI_SUCCESS, EFI_NOT_FOUND},
      {"NotifyPpi", PeiService::NotifyPpi,
       [](BootSession& session, int) {
         // The registration has no effect that is checked here, so the status alone decides.
         return Outcome{(*services(session))->NotifyPpi(services(session), &notify), true};
       },
       EFI_SUCCESS, EFI_OUT_OF_RESOURCES},
      {"AllocatePool", PeiService::AllocatePool,
       [](BootSession& session, int) {
         // Starts non-null, so a failed call is consistent only if the service itself clears the
         // pointer.
         void* buffer = reinterpret_cast<void*>(1);
         const EFI_STATUS status = (*services(session))->AllocatePool(services(session), 16, &buffer);
         return Outcome{status, (buffer != nullptr) == (status == EFI_SUCCESS)};
       },
       EFI_SUCCESS, EFI_OUT_OF_RESOURCES},
      {"CreateHob", PeiService::CreateHob,
       [](BootSession& session, int) {
         const std::size_t before = session.pei().hobListBytes().size();
         void* hob = reinterpret_cast<void*>(1);
         const EFI_STATUS status = (*services(session))->CreateHob(services(session), 4, 32, &hob);
         const bool grew = session.pei().hobListBytes().size() > before;
         // List and pointer must agree: on success the list grows and hob is set, on failure the
         // list keeps its size and hob is cleared.
         return Outcome{status, grew == (status == EFI_SUCCESS) && (hob != nullptr) == grew};
       },
       EFI_SUCCESS, EFI_OUT_OF_RESOURCES},
      {"ReportStatusCode", PeiService::ReportStatusCode,
       [](BootSession& session, int) {
         const std::size_t before = session.listener().statusCodes().size();
         const EFI_STATUS status =
             (*services(session))->ReportStatusCode(services(session), 0x1, 0x2, 0, nullptr, nullptr);
         const bool delivered = session.listener().statusCodes().size() == before + 1;
         return Outcome{status, delivered == (status == EFI_SUCCESS)};
       },
       EFI_SUCCESS, EFI_DEVICE_ERROR},
      {"PcdGet", PeiService::PcdGet,
       [](BootSession& session, int) {
         const auto* pcd = located<EFI_PEI_PCD_PPI>(session, gEfiPeiPcdPpiGuid);
         // A get has no status to return, so its failure shows as the value 0 in place of 0x2000.
         return Outcome{pcd->Get16(&kAsicSpace, kIoWindowBase), true};
       },
       0x2000, 0},
      {"PcdSet", PeiService::PcdSet,
       [](BootSession& session, int call) {
         const auto* pcd = located<EFI_PEI_PCD_PPI>(session, gEfiPeiPcdPpiGuid);
         // A new value for each call, 0x3000 to 0x3002, so that what the first call stored cannot
         // pass for the second call's value.
         const auto value = static_cast<UINT16>(0x3000 + call);
         const EFI_STATUS status = pcd->Set16(&kAsicSpace, kIoWindowBase, value);
         const bool stored = session.pcds().value(kAsicSpace, kIoWindowBase) == value;
         return Outcome{status, stored == (status == EFI_SUCCESS)};
       },
       EFI_SUCCESS, EFI_DEVICE_ERROR},
      {"Stall", PeiService::Stall,
       [](BootSession& session, int) {
         const auto* stall = located<EFI_PEI_STALL_PPI>(session, gEfiPeiStallPpiGuid);
         const uint64_t before = session.machine().nowMicroseconds();
         const EFI_STATUS status = stall->Stall(services(session), stall, 1000);
         // Simulated time must move by at least the 1000 microseconds asked; a failed stall must
         // stay below that.
         const bool waited = session.machine().nowMicroseconds() >= before + 1000;
         return Outcome{status, waited == (status == EFI_SUCCESS)};
       },
       EFI_SUCCESS, EFI_DEVICE_ERROR},
  };
  return cases;
}

class FaultInjectorTest : public ::testing::TestWithParam<ServiceCase> {};

TEST_P(FaultInjectorTest, FailsTheChosenCallOnly) {
  const ServiceCase& c = GetParam();
  BootSession session(defaultScenario());
  // Ordinal 2 is the pass of the loop below with call == 1.
  FaultInjector injector(FaultTarget{c.service, 2});
  session.pei().setFaultInjector(&injector);

  std::vector<Outcome> outcomes;
  // The calls run inside the session so that a boot that ends in one of them is reported through
  // ended; the outcomes are indexed only after that is ruled out.
  const auto ended = session.run([&] {
    for (int call = 0; call < 3; ++call) outcomes.push_back(c.call(session, call));
  });
  ASSERT_FALSE(ended);
  ASSERT_EQ(outcomes.size(), 3u);
  EXPECT_EQ(outcomes[0].result, c.success);
  EXPECT_EQ(outcomes[1].result, c.failure);
  EXPECT_EQ(outcomes[2].result, c.success);
  for (const Outcome& outcome : outcomes) EXPECT_TRUE(outcome.consistent);
  // The failed call counts too, and the lookups made through located do not.
  EXPECT_EQ(injector.calls(c.service), 3u);
  ASSERT_TRUE(injector.injected());
  EXPECT_EQ(injector.injected()->target.ordinal, 2u);
  // The failed call is in the PEI core's log where it happened.
  const PeiEvent& event = session.pei().events()[injector.injected()->peiEvent];
  EXPECT_NE(describeEvent(event).find("injected failure"), std::string::npos) << describeEvent(event);
}

// The generator names each instance after its service, so a failure reads as InstallPpi or Stall
// instead of an index. The names must be unique and usable in a test name.
INSTANTIATE_TEST_SUITE_P(Services, FaultInjectorTest, ::testing::ValuesIn(serviceCases()),
                         [](const ::testing::TestParamInfo<ServiceCase>& test) {
                           return std::string(test.param.name);
                         });

TEST(FaultInjectorNamesTest, EveryServiceHasAName) {
  // Walks the enumerators by number, so they must run from 0 without gaps. A service whose name
  // does not convert back to it fails here.
  for (std::size_t i = 0; i < kPeiServiceCount; ++i) {
    const auto service = static_cast<PeiService>(i);
    EXPECT_EQ(peiServiceNamed(peiServiceName(service)), service);
  }
  // A name outside the list of services gives an empty result, not some default service.
  EXPECT_FALSE(peiServiceNamed("FreePool"));
}

}  // namespace
}  // namespace tvx::sim
