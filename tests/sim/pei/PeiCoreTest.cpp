// The simulated PEI core as the module sees it: every call goes through the
// services table, the way firmware code makes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <vector>

#include "sim/common/GuidText.h"
#include "sim/machine/BootEnded.h"
#include "sim/pei/PeiCore.h"

namespace tvx::sim {
namespace {

// Drives a simulated PEI core through its services table and checks the PPI database,
// notifications, pool, HOB list, status codes and event log. The fixture owns one core and wraps
// the PPI calls, while the pool and HOB tests build their own core when they need other limits or
// a clean state. Probe descriptors record each notification they receive and can act inside it,
// which is how nested calls and a boot that ends in a callback are produced. Installed descriptors
// and registered notifications are kept by address, so the arrays and probes must stay in place
// while the core uses them. What the module sees is compared with the core's own view, such as
// installedPpis and events.
constexpr EFI_STATUS kSuccess = EFI_SUCCESS;
constexpr EFI_GUID kGuidA = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr EFI_GUID kGuidB = {0xAAAAAAAA, 0xBBBB, 0xCCCC, {8, 7, 6, 5, 4, 3, 2, 1}};
constexpr UINTN kPpi = EFI_PEI_PPI_DESCRIPTOR_PPI;
constexpr UINTN kLast = EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST;
constexpr UINTN kCallback = EFI_PEI_PPI_DESCRIPTOR_NOTIFY_CALLBACK;
constexpr UINTN kDispatch = EFI_PEI_PPI_DESCRIPTOR_NOTIFY_DISPATCH;

// The tests compare the addresses of these objects; their values are not read.
const int kInterfaceA1 = 1;
const int kInterfaceA2 = 2;
const int kInterfaceB = 3;

// A notify descriptor with a log behind it: the callback finds the probe from
// the descriptor pointer it is given, so a core that passes anything but the
// registered descriptor back is caught.
struct Probe;
// The arguments one notification was given.
struct Call {
  const EFI_PEI_SERVICES** services;
  const void* ppi;
};
// The descriptor must stay the first member, because probeNotify turns the descriptor's address
// into the probe's. A probe must not move or be copied elsewhere once it is registered, or its
// calls would be logged in the old place.
struct Probe {
  EFI_PEI_NOTIFY_DESCRIPTOR descriptor;
  std::vector<Call> calls;
  // Run inside the callback, after it is logged.
  void (*action)(Probe& probe, const EFI_PEI_SERVICES** services) = nullptr;
  const void* context = nullptr;
};
// The cast in probeNotify is valid only while a Probe and its first member share an address, which
// the language promises for standard-layout types. A member that breaks this stops the build here.
static_assert(std::is_standard_layout_v<Probe>);

// Logs the call before it runs the action, so a call whose action throws is logged too.
EFI_STATUS EFIAPI probeNotify(EFI_PEI_SERVICES** services, EFI_PEI_NOTIFY_DESCRIPTOR* descriptor, VOID* ppi) {
  Probe& probe = *reinterpret_cast<Probe*>(descriptor);
  // The notify signature has a non-const table, while the service functions take a const one, so
  // the pointer is converted before it is logged and used for further calls.
  const auto** constServices = const_cast<const EFI_PEI_SERVICES**>(services);
  probe.calls.push_back({constServices, ppi});
  if (probe.action != nullptr) probe.action(probe, constServices);
  return EFI_SUCCESS;
}

// Makes a list of a single descriptor. It keeps the address of guid, so the argument must outlive
// the probe; a temporary would leave it dangling.
Probe makeProbe(UINTN flags, const EFI_GUID& guid) {
  return Probe{{flags | kLast, &guid, &probeNotify}, {}};
}

class PeiCoreTest : public ::testing::Test {
 protected:
  EFI_STATUS install(const EFI_PEI_PPI_DESCRIPTOR* list) { return (*services())->InstallPpi(services(), list); }
  EFI_STATUS notify(const EFI_PEI_NOTIFY_DESCRIPTOR* list) { return (*services())->NotifyPpi(services(), list); }
  // Overwrites *ppi even when the call fails, so the result of an earlier locate cannot be
  // mistaken for a new one.
  EFI_STATUS locate(const EFI_GUID& guid, UINTN instance, const void** ppi,
                    EFI_PEI_PPI_DESCRIPTOR** descriptor = nullptr) {
    void* out = nullptr;
    const EFI_STATUS status = (*services())->LocatePpi(services(), &guid, instance, descriptor, &out);
    *ppi = out;
    return status;
  }
  const EFI_PEI_SERVICES** services() { return core.services(); }

  PeiCore core;
};

TEST_F(PeiCoreTest, TableHeaderIsThatOfAPeiServicesTable) {
  const EFI_PEI_SERVICES& table = **services();
  EXPECT_EQ(table.Hdr.Signature, 0x5652455320494550ULL);
  // The major number sits in the upper 16 bits and the minor in the lower, here 0x00010046.
  EXPECT_EQ(table.Hdr.Revision, (1u << 16) | 70u);
  // The size covers the whole table, not the header alone.
  EXPECT_EQ(table.Hdr.HeaderSize, sizeof(EFI_PEI_SERVICES));
  EXPECT_EQ(&table, &core.table());
}

TEST(PeiCoreServices, EachServicesPointerFindsItsOwnCore) {
  PeiCore first;
  PeiCore second;
  const EFI_PEI_PPI_DESCRIPTOR list[] = {{kPpi | kLast, &kGuidA, &kInterfaceA1}};
  // The table functions are shared; only the services pointer tells the cores apart.
  ASSERT_EQ((*second.services())->InstallPpi, (*first.services())->InstallPpi);
  // Installs in the second core only; a function that kept its state in a global would make the
  // PPI show up in the first core too.
  ASSERT_EQ((*second.services())->InstallPpi(second.services(), list), kSuccess);

  void* ppi = nullptr;
  EXPECT_EQ((*first.services())->LocatePpi(first.services(), &kGuidA, 0, nullptr, &ppi), EFI_NOT_FOUND);
  EXPECT_EQ((*second.services())->LocatePpi(second.services(), &kGuidA, 0, nullptr, &ppi), kSuccess);
  EXPECT_EQ(ppi, &kInterfaceA1);
  EXPECT_TRUE(first.installedPpis().empty());
  ASSERT_EQ(second.installedPpis().size(), 1u);
  // A call through the table counts as the module's own install, unlike installPlatformPpi.
  EXPECT_TRUE(second.installedPpis()[0].installedByModule);
}

// The instance number counts PPIs with the same GUID, not places in the list: the third descriptor
// is instance 1 of kGuidA because the second belongs to kGuidB.
TEST_F(PeiCoreTest, LocateFindsInstancesInInstallationOrder) {
  const EFI_PEI_PPI_DESCRIPTOR list[] = {
      {kPpi, &kGuidA, &kInterfaceA1}, {kPpi, &kGuidB, &kInterfaceB}, {kPpi | kLast, &kGuidA, &kInterfaceA2}};
  ASSERT_EQ(install(list), kSuccess);

  const void* ppi = nullptr;
  EFI_PEI_PPI_DESCRIPTOR* descriptor = nullptr;
  EXPECT_EQ(locate(kGuidA, 0, &ppi), kSuccess);
  EXPECT_EQ(ppi, &kInterfaceA1);
  EXPECT_EQ(locate(kGuidA, 1, &ppi, &descriptor), kSuccess);
  EXPECT_EQ(ppi, &kInterfaceA2);
  // The very descriptor the caller passed in, not a copy, so a list must outlive its installation.
  EXPECT_EQ(descriptor, &list[2]);
  EXPECT_EQ(locate(kGuidA, 2, &ppi), EFI_NOT_FOUND);
  EXPECT_EQ(locate(kGuidB, 0, &ppi, &descriptor), kSuccess);
  EXPECT_EQ(ppi, &kInterfaceB);
  EXPECT_EQ(descriptor, &list[1]);

  void* out = nullptr;
  // The GUID and the output pointer are required, while the descriptor output may be null, as in
  // the calls above.
  EXPECT_EQ((*services())->LocatePpi(services(), nullptr, 0, nullptr, &out), EFI_INVALID_PARAMETER);
  EXPECT_EQ((*services())->LocatePpi(services(), &kGuidA, 0, nullptr, nullptr), EFI_INVALID_PARAMETER);

  // A second list adds instances behind the first.
  const EFI_PEI_PPI_DESCRIPTOR more[] = {{kPpi | kLast, &kGuidA, &kInterfaceB}};
  ASSERT_EQ(install(more), kSuccess);
  EXPECT_EQ(locate(kGuidA, 2, &ppi), kSuccess);
  EXPECT_EQ(ppi, &kInterfaceB);
}

// The lists with a bad second descriptor start with a good one, so a core that installed as it
// went would leave kGuidA behind. The whole list has to be checked before its first entry is
// installed.
TEST_F(PeiCoreTest, InvalidDescriptorListsInstallNothing) {
  const EFI_PEI_PPI_DESCRIPTOR noPpiFlag[] = {{kPpi, &kGuidA, &kInterfaceA1},
                                              {kCallback | kLast, &kGuidB, &kInterfaceB}};
  const EFI_PEI_PPI_DESCRIPTOR noGuid[] = {{kPpi, &kGuidA, &kInterfaceA1}, {kPpi | kLast, nullptr, &kInterfaceB}};
  std::array<EFI_PEI_PPI_DESCRIPTOR, PeiCore::kMaxDescriptorsPerList + 1> unterminated;
  unterminated.fill({kPpi, &kGuidA, &kInterfaceA1});
  // The array has one entry more than a list may have, and only this last one carries the end
  // flag. The core must give up before it gets there.
  unterminated.back().Flags |= kLast;  // one past the bound

  const EFI_PEI_PPI_DESCRIPTOR* cases[] = {nullptr, noPpiFlag, noGuid, unterminated.data()};
  for (const EFI_PEI_PPI_DESCRIPTOR* list : cases) {
    EXPECT_EQ(install(list), EFI_INVALID_PARAMETER);
    EXPECT_TRUE(core.installedPpis().empty());
  }
  const void* ppi = nullptr;
  EXPECT_EQ(locate(kGuidA, 0, &ppi), EFI_NOT_FOUND);

  // Exactly at the bound is still a list.
  unterminated[PeiCore::kMaxDescriptorsPerList - 1].Flags |= kLast;
  // The end flag now sits on entry kMaxDescriptorsPerList - 1, which makes the list exactly as
  // long as allowed.
  EXPECT_EQ(install(unterminated.data()), kSuccess);
  EXPECT_EQ(core.installedPpis().size(), PeiCore::kMaxDescriptorsPerList);
}

TEST_F(PeiCoreTest, CallbackRegisteredFirstRunsWhenThePpiIsInstalled) {
  Probe probe = makeProbe(kCallback, kGuidA);
  ASSERT_EQ(notify(&probe.descriptor), kSuccess);
  // Registration alone runs nothing while no matching PPI is installed.
  EXPECT_TRUE(probe.calls.empty());

  const EFI_PEI_PPI_DESCRIPTOR list[] = {{kPpi | kLast, &kGuidA, &kInterfaceA1}};
  ASSERT_EQ(install(list), kSuccess);
  ASSERT_EQ(probe.calls.size(), 1u);
  // The callback must get this core's services pointer, since that pointer tells the core which
  // instance a call is for.
  EXPECT_EQ(probe.calls[0].services, services());
  EXPECT_EQ(probe.calls[0].ppi, &kInterfaceA1);
}

// Registering late loses nothing: the callback runs for the PPIs already there, in installation
// order, before NotifyPpi returns. The kGuidB entry between them is skipped.
TEST_F(PeiCoreTest, CallbackForInstalledPpiRunsInsideNotifyOncePerInstance) {
  const EFI_PEI_PPI_DESCRIPTOR list[] = {
      {kPpi, &kGuidA, &kInterfaceA1}, {kPpi, &kGuidB, &kInterfaceB}, {kPpi | kLast, &kGuidA, &kInterfaceA2}};
  ASSERT_EQ(install(list), kSuccess);

  Probe probe = makeProbe(kCallback, kGuidA);
  ASSERT_EQ(notify(&probe.descriptor), kSuccess);
  ASSERT_EQ(probe.calls.size(), 2u);
  EXPECT_EQ(probe.calls[0].ppi, &kInterfaceA1);
  EXPECT_EQ(probe.calls[1].ppi, &kInterfaceA2);
}

// The install only queues a dispatch notification; it runs when the dispatcher is called. A
// callback notification would have run inside InstallPpi.
TEST_F(PeiCoreTest, DispatchNotificationsWaitForTheDispatcher) {
  Probe probe = makeProbe(kDispatch, kGuidA);
  ASSERT_EQ(notify(&probe.descriptor), kSuccess);
  const EFI_PEI_PPI_DESCRIPTOR list[] = {{kPpi | kLast, &kGuidA, &kInterfaceA1}};
  ASSERT_EQ(install(list), kSuccess);
  EXPECT_TRUE(probe.calls.empty());
  EXPECT_EQ(core.pendingNotificationCount(), 1u);

  core.dispatchPendingNotifications();
  ASSERT_EQ(probe.calls.size(), 1u);
  EXPECT_EQ(probe.calls[0].ppi, &kInterfaceA1);
  // The queue was emptied by the first dispatch, so a second one has nothing to run.
  core.dispatchPendingNotifications();
  EXPECT_EQ(probe.calls.size(), 1u);
}

// A global counter, because these descriptors are not part of a Probe. The test resets it, as it
// keeps its value when the test is repeated in one process.
int gStrayNotifications = 0;
EFI_STATUS EFIAPI strayNotify(EFI_PEI_SERVICES**, EFI_PEI_NOTIFY_DESCRIPTOR*, VOID*) {
  ++gStrayNotifications;
  return EFI_SUCCESS;
}

TEST_F(PeiCoreTest, InvalidNotifyListRegistersNothing) {
  gStrayNotifications = 0;
  // The first descriptor of each list is good and the second bad; the
  // first must not stay registered.
  const EFI_PEI_NOTIFY_DESCRIPTOR good = {kCallback, &kGuidA, &strayNotify};
  // A PPI flag is neither of the two notify types.
  const std::array<EFI_PEI_NOTIFY_DESCRIPTOR, 2> noType = {good, {kPpi | kLast, &kGuidB, &strayNotify}};
  const std::array<EFI_PEI_NOTIFY_DESCRIPTOR, 2> noGuid = {good, {kCallback | kLast, nullptr, &strayNotify}};
  const std::array<EFI_PEI_NOTIFY_DESCRIPTOR, 2> noFunction = {good, {kCallback | kLast, &kGuidB, nullptr}};
  // No entry has the end flag and the array stops exactly at the bound, so a core that looked one
  // entry further would read outside it.
  std::array<EFI_PEI_NOTIFY_DESCRIPTOR, PeiCore::kMaxDescriptorsPerList> unterminated;
  unterminated.fill(good);
  // The casts give the entries one common type, which a braced list in a range-based for needs.
  for (const EFI_PEI_NOTIFY_DESCRIPTOR* list :
       {static_cast<const EFI_PEI_NOTIFY_DESCRIPTOR*>(nullptr), noType.data(), noGuid.data(), noFunction.data(),
        static_cast<const EFI_PEI_NOTIFY_DESCRIPTOR*>(unterminated.data())}) {
    EXPECT_EQ(notify(list), EFI_INVALID_PARAMETER);
  }
  // Installing kGuidA would run a registration left over from one of the refused lists.
  const EFI_PEI_PPI_DESCRIPTOR list[] = {{kPpi | kLast, &kGuidA, &kInterfaceA1}};
  ASSERT_EQ(install(list), kSuccess);
  EXPECT_EQ(gStrayNotifications, 0);

  // The same descriptor in a proper list does register.
  unterminated[1].Flags |= kLast;
  // The end flag on the second entry makes a list of two equal descriptors. As kGuidA is installed
  // by now, both run at once and the count reaches 2.
  ASSERT_EQ(notify(unterminated.data()), kSuccess);
  EXPECT_EQ(gStrayNotifications, 2);
}

// A callback that installs a PPI for which a callback is registered, and
// registers a callback for a PPI already installed: each must run once.
TEST_F(PeiCoreTest, NestedInstallsAndRegistrationsRunEachCallbackOnce) {
  // Static, so the lambda can name it without a capture; a lambda with captures would not convert
  // to the function pointer in Probe.
  static const EFI_PEI_PPI_DESCRIPTOR kInstallB[] = {{kPpi | kLast, &kGuidB, &kInterfaceB}};
  Probe onB = makeProbe(kCallback, kGuidB);
  Probe lateOnA = makeProbe(kCallback, kGuidA);
  Probe onA = makeProbe(kCallback, kGuidA);
  onA.context = &lateOnA;
  // Replays what firmware may do in a callback: it calls back into the core with the services
  // pointer it was given.
  onA.action = [](Probe& self, const EFI_PEI_SERVICES** services) {
    (*services)->InstallPpi(services, kInstallB);
    const auto* late = static_cast<const Probe*>(self.context);
    (*services)->NotifyPpi(services, &late->descriptor);
  };
  ASSERT_EQ(notify(&onB.descriptor), kSuccess);
  ASSERT_EQ(notify(&onA.descriptor), kSuccess);

  const EFI_PEI_PPI_DESCRIPTOR list[] = {{kPpi | kLast, &kGuidA, &kInterfaceA1}};
  ASSERT_EQ(install(list), kSuccess);
  EXPECT_EQ(onA.calls.size(), 1u);
  EXPECT_EQ(onB.calls.size(), 1u);
  ASSERT_EQ(lateOnA.calls.size(), 1u);
  EXPECT_EQ(lateOnA.calls[0].ppi, &kInterfaceA1);
}

TEST_F(PeiCoreTest, BootEndedInsideACallbackLeavesTheCoreUsable) {
  Probe probe = makeProbe(kCallback, kGuidA);
  // The exception has to travel out through the core's InstallPpi to the test.
  probe.action = [](Probe&, const EFI_PEI_SERVICES**) { throw BootEnded(BootOutcome::Halted, "dead loop"); };
  ASSERT_EQ(notify(&probe.descriptor), kSuccess);
  const EFI_PEI_PPI_DESCRIPTOR list[] = {{kPpi, &kGuidA, &kInterfaceA1}, {kPpi | kLast, &kGuidB, &kInterfaceB}};
  EXPECT_THROW(install(list), BootEnded);

  // Both PPIs were installed before notifications ran; the interrupted run
  // is in the log with no result.
  EXPECT_EQ(core.installedPpis().size(), 2u);
  const PeiEvent& last = core.events().back();
  EXPECT_EQ(last.kind, PeiEventKind::NotifyRun);
  // A missing status sets a callback that never returned apart from one that returned an error.
  EXPECT_FALSE(last.status.has_value());
  EXPECT_NE(describeEvent(last).find("did not return"), std::string::npos);
  const void* ppi = nullptr;
  // kGuidB came after the PPI whose callback threw, and can still be found.
  EXPECT_EQ(locate(kGuidB, 0, &ppi), kSuccess);
}

// One entry per step, in the order things happened: the registration, the install, the callback it
// ran, the failed locate, the unsupported call and the platform's own note.
TEST_F(PeiCoreTest, EventLogFollowsTheCalls) {
  Probe probe = makeProbe(kCallback, kGuidA);
  ASSERT_EQ(notify(&probe.descriptor), kSuccess);
  const EFI_PEI_PPI_DESCRIPTOR list[] = {{kPpi | kLast, &kGuidA, &kInterfaceA1}};
  ASSERT_EQ(core.installPlatformPpi(list), kSuccess);
  const void* ppi = nullptr;
  EXPECT_EQ(locate(kGuidB, 3, &ppi), EFI_NOT_FOUND);
  EXPECT_EQ((*services())->ReInstallPpi(services(), list, list), EFI_UNSUPPORTED);
  core.recordEvent("platform hook");

  const auto events = core.events();
  ASSERT_EQ(events.size(), 6u);
  EXPECT_EQ(events[0].kind, PeiEventKind::NotifyRegistered);
  EXPECT_EQ(events[0].detail, "callback");
  EXPECT_EQ(events[1].kind, PeiEventKind::InstallPpi);
  // installPlatformPpi marks the install as the platform's, yet it runs the module's callbacks as
  // any install does.
  EXPECT_FALSE(events[1].byModule);
  EXPECT_TRUE(sameGuid(*events[1].guid, kGuidA));
  EXPECT_EQ(events[2].kind, PeiEventKind::NotifyRun);
  EXPECT_EQ(events[2].status, 0u);
  EXPECT_EQ(events[3].kind, PeiEventKind::LocatePpi);
  // The instance asked for is logged even though there is no such PPI.
  EXPECT_EQ(events[3].instance, 3u);
  EXPECT_EQ(events[3].status, 0x8000000Eu);  // canonical, whatever the host width
  EXPECT_EQ(events[4].kind, PeiEventKind::Unsupported);
  EXPECT_EQ(events[4].detail, "ReInstallPpi");
  EXPECT_EQ(events[5].kind, PeiEventKind::Platform);
  EXPECT_EQ(describeEvent(events[3]), "LocatePpi " + formatGuid(kGuidB) + " #3 -> Not Found");
  EXPECT_FALSE(core.installedPpis()[0].installedByModule);
}

TEST(PeiCorePool, AllocationsArePoisonedAlignedAndWithinTheBudget) {
  // A budget this small lets a few allocations reach it exactly.
  PeiCore core(PeiCoreOptions{.poolBudget = 100, .hobCapacity = 4096});
  auto** services = core.services();
  auto allocate = [&](UINTN size, void** buffer) { return (*services)->AllocatePool(services, size, buffer); };

  void* first = nullptr;
  void* second = nullptr;
  ASSERT_EQ(allocate(13, &first), kSuccess);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 8, 0u);
  // New memory is filled with a pattern, so code that reads it before writing gets a recognisable
  // value instead of a lucky zero.
  for (int i = 0; i < 13; ++i) EXPECT_EQ(static_cast<uint8_t*>(first)[i], 0xAF) << i;
  std::memset(first, 0, 13);
  ASSERT_EQ(allocate(47, &second), kSuccess);
  EXPECT_NE(first, second);

  // Points at itself, so it is non-null before the call and the null below must have been written
  // by the core.
  void* failed = &failed;
  EXPECT_EQ(allocate(41, &failed), EFI_OUT_OF_RESOURCES);  // 13 + 47 + 41 > 100
  EXPECT_EQ(failed, nullptr);
  void* exact = nullptr;
  // 13 + 47 + 40 is 100. The refused 41 bytes used nothing up, and the padding for alignment is
  // not charged: in steps of 8 the sum would be 104 and fail.
  EXPECT_EQ(allocate(40, &exact), kSuccess);  // exactly the budget
  EXPECT_EQ(allocate(1, &failed), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(allocate(1, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(core.poolBytesAllocated(), 100u);
  // Earlier blocks are untouched by later allocations.
  for (int i = 0; i < 13; ++i) EXPECT_EQ(static_cast<uint8_t*>(first)[i], 0) << i;

  // The last call, the one with a null buffer, is logged too; 0x80000002 is EFI_INVALID_PARAMETER
  // in 32-bit form.
  const PeiEvent& event = core.events().back();
  EXPECT_EQ(event.kind, PeiEventKind::AllocatePool);
  EXPECT_EQ(event.size, 1u);
  EXPECT_EQ(event.status, 0x80000002u);
}

TEST(PeiCorePool, SizeIsLimitedToWhatAPoolHobDescribes) {
  PeiCore core;
  auto** services = core.services();
  void* buffer = nullptr;
  // The largest request that is granted; one byte more fails even without a budget given by the
  // test.
  EXPECT_EQ((*services)->AllocatePool(services, 0xFFE0, &buffer), kSuccess);
  EXPECT_EQ((*services)->AllocatePool(services, 0xFFE1, &buffer), EFI_OUT_OF_RESOURCES);
}

// Walks a HOB list by its lengths, as firmware does, and returns the types.
std::vector<uint16_t> hobTypes(const void* list, std::size_t limit) {
  std::vector<uint16_t> types;
  const auto* at = static_cast<const uint8_t*>(list);
  // Stops at the end marker, whose type is included in the result, or at the limit. A length of
  // zero also ends the walk, as the offset would stay where it is and the loop would not finish.
  for (std::size_t offset = 0; offset < limit;) {
    EFI_HOB_GENERIC_HEADER header;
    // Copied out, so the read does not depend on the alignment of the address.
    std::memcpy(&header, at + offset, sizeof header);
    types.push_back(header.HobType);
    if (header.HobType == EFI_HOB_TYPE_END_OF_HOB_LIST || header.HobLength == 0) break;
    offset += header.HobLength;
  }
  return types;
}

TEST(PeiCoreHobs, ListStartsWithHandoffAndEndsWithEndMarker) {
  PeiCore core;
  auto** services = core.services();
  void* list = nullptr;
  // The list pointer is taken once and walked again after the HOBs are created, so the list must
  // grow in place.
  ASSERT_EQ((*services)->GetHobList(services, &list), kSuccess);
  EXPECT_EQ(list, core.hobList());
  EXPECT_EQ(hobTypes(list, 4096), (std::vector<uint16_t>{EFI_HOB_TYPE_HANDOFF, EFI_HOB_TYPE_END_OF_HOB_LIST}));

  // A GUID HOB with 5 data bytes: 29 bytes, rounded to 32.
  void* guidHob = nullptr;
  ASSERT_EQ((*services)->CreateHob(services, EFI_HOB_TYPE_GUID_EXTENSION, 29, &guidHob), kSuccess);
  EFI_HOB_GENERIC_HEADER header;
  std::memcpy(&header, guidHob, sizeof header);
  EXPECT_EQ(header.HobType, EFI_HOB_TYPE_GUID_EXTENSION);
  EXPECT_EQ(header.HobLength, 32);
  // The core fills in the 8-byte header; the GUID at offset 8 and the data at offset 24 are the
  // caller's to write.
  std::memcpy(static_cast<uint8_t*>(guidHob) + 8, &kGuidA, sizeof kGuidA);
  const uint8_t payload[] = {1, 2, 3, 4, 5};
  std::memcpy(static_cast<uint8_t*>(guidHob) + 24, payload, sizeof payload);

  void* other = nullptr;
  ASSERT_EQ((*services)->CreateHob(services, EFI_HOB_TYPE_MEMORY_POOL, 16, &other), kSuccess);
  void* second = nullptr;
  // 24 bytes hold the header and the GUID with no data, the smallest GUID HOB.
  ASSERT_EQ((*services)->CreateHob(services, EFI_HOB_TYPE_GUID_EXTENSION, 24, &second), kSuccess);
  std::memcpy(static_cast<uint8_t*>(second) + 8, &kGuidB, sizeof kGuidB);

  EXPECT_EQ(hobTypes(list, 4096),
            (std::vector<uint16_t>{EFI_HOB_TYPE_HANDOFF, EFI_HOB_TYPE_GUID_EXTENSION, EFI_HOB_TYPE_MEMORY_POOL,
                                   EFI_HOB_TYPE_GUID_EXTENSION, EFI_HOB_TYPE_END_OF_HOB_LIST}));
  // Handoff 56, the GUID HOBs 32 and 24, the pool HOB 16 and the end marker 8, in total 136 bytes.
  EXPECT_EQ(core.hobListBytes().size(), 56u + 32u + 16u + 24u + 8u);

  // Picks out the GUID HOBs in list order and passes over the pool HOB between them.
  const std::vector<GuidHob> hobs = core.guidHobs();
  ASSERT_EQ(hobs.size(), 2u);
  EXPECT_TRUE(sameGuid(hobs[0].guid, kGuidA));
  ASSERT_EQ(hobs[0].data.size(), 8u);  // 5 bytes and the padding
  EXPECT_EQ(std::vector<uint8_t>(hobs[0].data.begin(), hobs[0].data.begin() + 5),
            std::vector<uint8_t>(std::begin(payload), std::end(payload)));
  // The padding keeps the fill byte, because HobLength is the rounded length and nothing records
  // the 5 bytes asked for.
  EXPECT_EQ(hobs[0].data[5], PeiCore::kPoisonByte);
  EXPECT_TRUE(sameGuid(hobs[1].guid, kGuidB));
  EXPECT_TRUE(hobs[1].data.empty());
}

// The list's free memory is zeroed a page ahead of the list as it grows, not
// all at once: HOBs that reach past the zeroed part keep what was written in
// them, and the free memory after the end marker reads zero however far the
// list has grown.
TEST(PeiCoreHobs, LargeHobsKeepTheirBytesAndTheFreeMemoryAfterTheListIsZero) {
  PeiCore core;
  auto** services = core.services();
  std::vector<uint8_t*> hobs;
  for (int i = 0; i < 5; ++i) {  // 5 x 0x3000 bytes: well past the first pages
    void* hob = nullptr;
    ASSERT_EQ((*services)->CreateHob(services, EFI_HOB_TYPE_GUID_EXTENSION, 0x3000, &hob), kSuccess);
    hobs.push_back(static_cast<uint8_t*>(hob));
    // Written before the next HOB is created, so zeroing that reached back into this one would
    // wipe it.
    hobs.back()[0x2FFF] = static_cast<uint8_t>(i);  // the module writes the HOB's last byte
  }
  // The limit covers the list: 5 x 0x3000 is 0xF000, and the handoff HOB and end marker add 64
  // bytes.
  EXPECT_EQ(hobTypes(core.hobList(), 0x10000),
            (std::vector<uint16_t>{EFI_HOB_TYPE_HANDOFF, EFI_HOB_TYPE_GUID_EXTENSION, EFI_HOB_TYPE_GUID_EXTENSION,
                                   EFI_HOB_TYPE_GUID_EXTENSION, EFI_HOB_TYPE_GUID_EXTENSION,
                                   EFI_HOB_TYPE_GUID_EXTENSION, EFI_HOB_TYPE_END_OF_HOB_LIST}));
  for (std::size_t i = 0; i < hobs.size(); ++i) {
    EFI_HOB_GENERIC_HEADER header;
    std::memcpy(&header, hobs[i], sizeof header);
    EXPECT_EQ(header.HobLength, 0x3000);
    // The test did not write this byte, so it must still be the fill byte; zero would mean that
    // clearing the free memory ran over the HOB.
    EXPECT_EQ(hobs[i][0x1800], PeiCore::kPoisonByte);
    EXPECT_EQ(hobs[i][0x2FFF], i);
  }
  const std::span<const uint8_t> list = core.hobListBytes();
  EXPECT_EQ(list.size(), 56u + 5 * 0x3000u + 8u);
  // Looks past the end of the span on purpose, into the core's buffer behind it, so the default
  // capacity must leave at least 0x800 bytes there.
  const uint8_t* free = list.data() + list.size();
  EXPECT_TRUE(std::all_of(free, free + 0x800, [](uint8_t byte) { return byte == 0; }));
}

TEST(PeiCoreHobs, BadLengthsAndAFullListAreRefused) {
  PeiCore core(PeiCoreOptions{.poolBudget = std::nullopt, .hobCapacity = 128});
  auto** services = core.services();
  void* hob = nullptr;
  // A HOB cannot be shorter than its own 8-byte header.
  EXPECT_EQ((*services)->CreateHob(services, EFI_HOB_TYPE_GUID_EXTENSION, 7, &hob), EFI_INVALID_PARAMETER);
  EXPECT_EQ((*services)->CreateHob(services, EFI_HOB_TYPE_GUID_EXTENSION, 8, nullptr), EFI_INVALID_PARAMETER);
  // Rounded up to a multiple of 8 this is 0x10000, which a 16-bit HobLength cannot hold; it is
  // also far more than the 128 bytes here.
  EXPECT_EQ((*services)->CreateHob(services, EFI_HOB_TYPE_GUID_EXTENSION, 0xFFFF, &hob), EFI_OUT_OF_RESOURCES);
  // 128 bytes hold the handoff HOB (56), the end marker (8) and 64 more.
  ASSERT_EQ((*services)->CreateHob(services, EFI_HOB_TYPE_GUID_EXTENSION, 60, &hob), kSuccess);
  void* full = &full;
  EXPECT_EQ((*services)->CreateHob(services, EFI_HOB_TYPE_GUID_EXTENSION, 8, &full), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(full, nullptr);
  // The refused HOB must not have damaged the end marker, or a walk would run off the list.
  EXPECT_EQ(hobTypes(core.hobList(), 128).back(), EFI_HOB_TYPE_END_OF_HOB_LIST);
}

// Takes over each report it is handed, so the copy it keeps stays valid after the call.
struct RecordingSink : StatusCodeSink {
  void onStatusCode(StatusCodeReport report) override { reports.push_back(std::move(report)); }
  std::vector<StatusCodeReport> reports;
};

TEST_F(PeiCoreTest, StatusCodesReachEveryListenerWithTheirData) {
  RecordingSink first;
  RecordingSink second;
  // Registered by reference: the sinks have to exist for as long as codes are reported.
  core.addStatusCodeListener(first);
  core.addStatusCodeListener(second);

  // A header of 24 bytes (4 beyond the standard 20) followed by 3 data bytes.
  alignas(8) std::array<uint8_t, 32> record{};
  EFI_STATUS_CODE_DATA header{24, 3, kGuidB};
  std::memcpy(record.data(), &header, sizeof header);
  // Data starts at HeaderSize, not at a fixed 20. A core that assumed 20 would deliver 0xEE, 0, 0
  // instead of 7, 8, 9.
  record[20] = 0xEE;  // part of the header, not data
  record[24] = 7;
  record[25] = 8;
  record[26] = 9;
  const auto* data = reinterpret_cast<const EFI_STATUS_CODE_DATA*>(record.data());
  ASSERT_EQ((*services())->ReportStatusCode(services(), 3, 0x1234, 5, &kGuidA, data), kSuccess);
  // Caller and data are optional, and their absence must reach the listeners as empty values
  // rather than zeros.
  ASSERT_EQ((*services())->ReportStatusCode(services(), 1, 0x99, 0, nullptr, nullptr), kSuccess);

  ASSERT_EQ(first.reports.size(), 2u);
  ASSERT_EQ(second.reports.size(), 2u);
  const StatusCodeReport& report = first.reports[0];
  EXPECT_EQ(report.type, 3u);
  EXPECT_EQ(report.value, 0x1234u);
  EXPECT_EQ(report.instance, 5u);
  ASSERT_TRUE(report.callerId.has_value());
  EXPECT_TRUE(sameGuid(*report.callerId, kGuidA));
  ASSERT_TRUE(report.data.has_value());
  EXPECT_EQ(report.data->headerSize, 24);
  EXPECT_TRUE(sameGuid(report.data->type, kGuidB));
  EXPECT_EQ(report.data->bytes, (std::vector<uint8_t>{7, 8, 9}));
  EXPECT_FALSE(first.reports[1].callerId.has_value());
  EXPECT_FALSE(first.reports[1].data.has_value());
  EXPECT_EQ(second.reports[1].value, 0x99u);
  // The last listener is handed the core's own copy; it carries the same data.
  ASSERT_TRUE(second.reports[0].data.has_value());
  EXPECT_EQ(second.reports[0].data->bytes, report.data->bytes);

  // A header shorter than the standard one is refused and reaches no one.
  header.HeaderSize = 19;
  // The data pointer still refers to this record, so the next call sees the changed header.
  std::memcpy(record.data(), &header, sizeof header);
  EXPECT_EQ((*services())->ReportStatusCode(services(), 3, 1, 0, nullptr, data), EFI_INVALID_PARAMETER);
  EXPECT_EQ(first.reports.size(), 2u);
}

TEST_F(PeiCoreTest, MemoryServicesWorkAndTheRestAreUnsupported) {
  char text[] = "abcdef";
  (*services())->CopyMem(text + 1, text, 4);  // overlapping
  // The source is read as it was before the copy. A plain forward byte loop would spread the first
  // letter and give aaaaaf.
  EXPECT_STREQ(text, "aabcdf");
  (*services())->SetMem(text, 3, 'z');
  // The size comes before the value here, the other way round from memset.
  EXPECT_STREQ(text, "zzzcdf");

  // Starts at a value other than the expected one, so the 0 must have come from the core.
  EFI_BOOT_MODE mode = 99;
  EXPECT_EQ((*services())->GetBootMode(services(), &mode), kSuccess);
  EXPECT_EQ(mode, 0u);

  EFI_PHYSICAL_ADDRESS memory = 0;
  EXPECT_EQ((*services())->AllocatePages(services(), 4, 1, &memory), EFI_UNSUPPORTED);
  EXPECT_EQ((*services())->InstallPeiMemory(services(), 0, 0x1000), EFI_UNSUPPORTED);
  EXPECT_EQ((*services())->SetBootMode(services(), 1), EFI_UNSUPPORTED);
  std::vector<std::string> unsupported;
  // The list must match exactly, so it also shows that CopyMem, SetMem and GetBootMode were not
  // logged as unsupported.
  for (const PeiEvent& event : core.events()) {
    if (event.kind == PeiEventKind::Unsupported) unsupported.push_back(event.detail);
  }
  EXPECT_EQ(unsupported, (std::vector<std::string>{"AllocatePages", "InstallPeiMemory", "SetBootMode"}));
}

}  // namespace
}  // namespace tvx::sim
