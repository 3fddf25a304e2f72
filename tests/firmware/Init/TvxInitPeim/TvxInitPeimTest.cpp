// The entry: its fixed order of steps, its early exits, the later-pass
// branch and the memory-discovered notification, observed through the PEI
// services the module calls and the messages it reports.
#include "tests/firmware/support/ModuleTest.h"

#include <cstdio>

#include "sim/boot/KnownGuids.h"
#include "sim/common/GuidText.h"
#include "sim/pei/PeiEvent.h"

#include <Ppi/TvxInitComplete.h>

namespace tvx::test {
namespace {

// The PPI-level steps of a boot: installs, locates (but those of the PCD
// PPI, which every PCD access makes), notifications and platform calls.
std::vector<std::string> ppiSteps(sim::BootSession& session) {
  std::vector<std::string> steps;
  for (const sim::PeiEvent& event : session.pei().events()) {
    // Events without a GUID get an empty name. Platform events do not need one, because their
    // detail text is pushed as it stands.
    const std::string name = event.guid ? sim::knownGuidName(*event.guid) : "";
    switch (event.kind) {
      case sim::PeiEventKind::InstallPpi:
        // Installs that the module did not make itself are left out, so a change in what the
        // simulator provides does not disturb the expected list.
        if (event.byModule) steps.push_back("install " + name);
        break;
      case sim::PeiEventKind::LocatePpi:
        if (name != "EFI_PEI_PCD_PPI") steps.push_back("locate " + name);
        break;
      case sim::PeiEventKind::NotifyRegistered:
        steps.push_back("notify " + name);
        break;
      case sim::PeiEventKind::NotifyRun:
        steps.push_back("run notification " + name);
        break;
      case sim::PeiEventKind::Platform:
        steps.push_back(event.detail);
        break;
      // Other event kinds are dropped. The callers compare or scan the list by exact text, so a
      // kind added above also has to be added to the expected sequence.
      default:
        break;
    }
  }
  return steps;
}

// Compares GUIDs by value and tells presence only. It says nothing of order or of a double
// install; ppiSteps() shows those.
bool installedByModule(const sim::BootRecord& record, const EFI_GUID& guid) {
  return std::any_of(record.ppis.begin(), record.ppis.end(),
                     [&](const EFI_GUID& ppi) { return sim::sameGuid(ppi, guid); });
}

using TvxInitPeimTest = ModuleTest;

TEST_F(TvxInitPeimTest, ASetUpServerBootsThroughTheWholeSequenceInOrder) {
  sim::BootRecord record = boot();

  EXPECT_EQ(record.outcome, sim::BootOutcome::Returned);
  EXPECT_EQ(record.status, 0u);
  // The streamed message is evaluated only when the expectation fails, that is when the list has
  // an element, so front() is never called on an empty list.
  EXPECT_TRUE(record.asserts.empty()) << record.asserts.front().file << ":" << record.asserts.front().line << " "
                                      << record.asserts.front().description;
  // The list is exact: a locate added to the module, even a repeated one, needs its line here. In
  // the serial device writes, registers 0x60 and 0x61 hold the high and low byte of the base and
  // 0x70 the interrupt, so 0x03, 0xF8 and 0x04 put device 2 at 0x3F8 with IRQ 4, and device 8 goes
  // to 0x2F8 with IRQ 3.
  const std::vector<std::string> expected = {
      "locate EvAccessPpi",  // the debug-level HOB constructor, before anything is installed
      "install Fn0Ppi",
      "install EvAccessPpi",
      "install Fn0NvramPpi",
      "install NvramDistributorPpi",
      "install GpiPpi",
      "install Fn0BitFieldPpi",
      "install ScanChainPpi",
      "install Fn2NvramPpi",
      "locate Fn0Ppi",
      "locate Fn0BitFieldPpi",
      "locate Fn0NvramPpi",
      "locate EvAccessPpi",
      "locate Fn2NvramPpi",
      "locate DeviceConfigPpi",
      // the ASIC's early set-up: logical device 0
      "DeviceConfig WriteConfig device 0x00 register 0x21 value 0x01",
      "DeviceConfig WriteConfig device 0x00 register 0x20 value 0x04",
      "locate PciTopologyPpi",  // the walk stops at the "TARV" node
      "GetNextTopologyNode(first) -> Success, node 0",
      "GetNextTopologyNode(node 0, step 1) -> Success, node 1",
      "GetNextTopologyNode(node 1, step 1) -> Success, node 2",
      "locate PlatformTopologyPeiPpi",
      "PlatformTarvexGpioInit called",
      "locate ScanChainPpi",  // the configuration flow: maintenance switch 5, for the passwords
      "locate ScanChainPpi",  // maintenance switch 6
      "locate EvAccessPpi",   // ScrubEvValues on the first pass
      // ConfigureUarts places the serial devices as XJSBKT says.
      "DeviceConfig WriteConfig device 0x02 register 0x30 value 0x01",
      "DeviceConfig WriteConfig device 0x02 register 0x60 value 0x03",
      "DeviceConfig WriteConfig device 0x02 register 0x61 value 0xF8",
      "DeviceConfig WriteConfig device 0x02 register 0x70 value 0x04",
      "DeviceConfig WriteConfig device 0x08 register 0x30 value 0x01",
      "DeviceConfig WriteConfig device 0x08 register 0x60 value 0x02",
      "DeviceConfig WriteConfig device 0x08 register 0x61 value 0xF8",
      "DeviceConfig WriteConfig device 0x08 register 0x70 value 0x03",
      "locate EvAccessPpi",  // SerialPortInitialize reads XJHDTR by name
      // the switches published as PCDs: 1, 2, 3, 4, 5, 7 and 12
      "locate ScanChainPpi",
      "locate ScanChainPpi",
      "locate ScanChainPpi",
      "locate ScanChainPpi",
      "locate ScanChainPpi",
      "locate ScanChainPpi",
      "locate ScanChainPpi",
      "notify gEfiPeiMemoryDiscoveredPpiGuid",
      "install TvxInitCompletePpi",
      // after the entry returned, permanent memory: the enumeration again
      "run notification gEfiPeiMemoryDiscoveredPpiGuid",
      "locate PciTopologyPpi",
      "GetNextTopologyNode(first) -> Success, node 0",
      "GetNextTopologyNode(node 0, step 1) -> Success, node 1",
      "GetNextTopologyNode(node 1, step 1) -> Success, node 2",
  };
  EXPECT_EQ(ppiSteps(session()), expected);
}

TEST_F(TvxInitPeimTest, MessagesFollowTheStepsAndNameTheirFunctions) {
  sim::BootRecord record = boot();

  // These must appear in this order, but other messages may stand between them. A text listed
  // twice needs two separate messages: both FirstTimePei lines, and the second enumeration that
  // follows the callback.
  const std::vector<std::string> milestones = {
      "PeimInitializeTarvex",
      "InitializeFn0Services",
      "InitializeFn2Services",
      "FindandEnumerateTarvex",
      "EnumerateTarvex",
      "FindandEnumerateTarvex: Tarvex Found and Initialized.",
      "PeimInitializeTarvex: Uses the PPI: PlatformTopologyPeiPpi->PlatformTarvexGpioInit.",
      "FirstTimePei = TRUE",
      "FirstTimePei = TRUE",
      "TvxMemoryDiscoveredPpiNotifyCallback",
      "FindandEnumerateTarvex",
      "FindandEnumerateTarvex: Tarvex Found and Initialized.",
  };
  auto from = record.log.begin();
  for (const std::string& milestone : milestones) {
    // Matches a whole message, not a part of one, and searches only from the place the previous
    // milestone left off.
    from = std::find(from, record.log.end(), milestone);
    // Has to be the aborting form, since the increment below must not run on the end iterator.
    ASSERT_NE(from, record.log.end()) << "missing, or out of order: " << milestone;
    // Steps past the match. Without this the second "FirstTimePei = TRUE" would be satisfied by
    // the same message as the first.
    ++from;
  }
}

TEST_F(TvxInitPeimTest, WithoutPlatformTopologyPpiTheEntryStopsAfterTheGpioStep) {
  scenario.platform.platformTopologyPeiPpi = false;
  sim::BootRecord record = boot();

  // The entry does not pass on the status of the failed locate: the message reports Not Found, yet
  // the caller gets Not Ready.
  EXPECT_EQ(record.status, 0x80000006u);  // Not Ready
  EXPECT_TRUE(logHas(record, "PeimInitializeTarvex: Unable to locate PLATFORM topology PPI, Not Found"));
  EXPECT_TRUE(assertedWith(record, "!EFI_ERROR (Status)"));
  // Steps 1 to 8 ran: the ASIC is enumerated.
  EXPECT_TRUE(logHas(record, "FindandEnumerateTarvex: Tarvex Found and Initialized."));
  // Nothing after: no first-pass question of the entry's own (the three
  // are the console's, step 7), no notification, no completion PPI.
  EXPECT_EQ(logCount(record, "FirstTimePei = TRUE"), 3u);
  EXPECT_FALSE(installedByModule(record, gTvxInitCompletePpiGuid));
  // Checks the recorded calls as well as the messages, so a notification registered without any
  // message would still be caught.
  for (const std::string& step : ppiSteps(session())) {
    EXPECT_NE(step, "notify gEfiPeiMemoryDiscoveredPpiGuid");
    EXPECT_NE(step, "PlatformTarvexGpioInit called");
  }
  EXPECT_EQ(logCount(record, "TvxMemoryDiscoveredPpiNotifyCallback"), 0u);
}

// The DeviceConfig PPI is the last service located before the ASIC is touched, so its absence must
// end the entry before enumeration. Here the locate's own status is returned, unlike the missing
// platform topology PPI, which becomes Not Ready.
TEST_F(TvxInitPeimTest, AServicePpiThatCannotBeLocatedEndsTheEntryWithItsStatus) {
  scenario.platform.deviceConfigPpi = false;
  sim::BootRecord record = boot();

  EXPECT_EQ(record.status, 0x8000000Eu);  // Not Found
  EXPECT_TRUE(assertedWith(record, "!EFI_ERROR (Status)"));
  EXPECT_FALSE(logHas(record, "FindandEnumerateTarvex"));
  EXPECT_FALSE(installedByModule(record, gTvxInitCompletePpiGuid));
}

struct PassCase {
  const char* name;
  uint8_t resetSequence;
  const char* answer;
  // On the first pass this makes 3 + 2 + 1 = 6. On a later pass the configuration flow does not
  // ask, which leaves 5.
  std::size_t questions;  // the console asks three times, the entry twice, the first pass's configuration flow once
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in failures;
// otherwise it would dump the raw bytes of the struct.
void PrintTo(const PassCase& c, std::ostream* out) {
  *out << c.name;
}

class TvxInitPeimPassTest : public ModuleTest, public ::testing::WithParamInterface<PassCase> {};

// A later pass changes the answer and the number of questions but not the result: the entry still
// succeeds and installs its completion PPI.
TEST_P(TvxInitPeimPassTest, OnlyTheLowNibbleOfTheResetSequenceRegisterTellsTheFirstPass) {
  scenario.server.asic.resetSequence = GetParam().resetSequence;
  sim::BootRecord record = boot();

  const std::string line = std::string("FirstTimePei = ") + GetParam().answer;
  EXPECT_EQ(logCount(record, line), GetParam().questions);
  EXPECT_EQ(record.status, 0u);
  EXPECT_TRUE(installedByModule(record, gTvxInitCompletePpiGuid));
}

// The value 0x10 is the telling case: its low nibble is 0, so it counts as a first pass although
// the register is not zero. 0x01 and 0x0F take both ends of the nonzero range.
INSTANTIATE_TEST_SUITE_P(ResetSequence, TvxInitPeimPassTest,
                         ::testing::Values(PassCase{"Zero", 0x00, "TRUE", 6},
                                           PassCase{"HighNibbleOnly", 0x10, "TRUE", 6},
                                           PassCase{"LowNibbleOne", 0x01, "FALSE", 5},
                                           PassCase{"LowNibbleFull", 0x0F, "FALSE", 5}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(TvxInitPeimTest, MemoryDiscoveredEnumerationGivesTheSameAddressesAndSucceeds) {
  std::vector<uint32_t> afterEntry;
  std::vector<uint32_t> afterCallback;
  // Reads nine registers, 0x10 to 0x30 in steps of 4, from each of eight functions, 72 values in
  // all. That covers the base address registers and the expansion ROM base at 0x30.
  auto snapshot = [&](std::vector<uint32_t>& bars) {
    for (uint8_t function = 0; function < 8; ++function) {
      for (uint16_t reg = 0x10; reg <= 0x30; reg += 4) bars.push_back(asicConfig(function, reg));
    }
  };

  // The entry is called directly because boot() also runs the memory-discovered notification,
  // which would leave no moment to take the first snapshot.
  call([&] { _ModuleEntryPoint(nullptr, session().pei().services()); });
  snapshot(afterEntry);
  // Kept apart from the registers, so that a second enumeration that leaves the addresses alone
  // but changes this PCD is still noticed.
  const uint64_t ioUsed = asicPcd(0x1000000D);
  call([&] { session().platform().signalMemoryDiscovered(session().pei()); });
  snapshot(afterCallback);

  EXPECT_EQ(afterEntry, afterCallback);
  EXPECT_EQ(asicPcd(0x1000000D), ioUsed);
  // The qualifier is needed: the new variable already hides the fixture's method of the same name
  // within its own initializer.
  sim::BootRecord record = this->record();
  EXPECT_EQ(logCount(record, "FindandEnumerateTarvex: Tarvex Found and Initialized."), 2u);
  // Held in one local object so that the begin and end iterators, and the one dereferenced below,
  // belong to the same container.
  const auto events = session().pei().events();
  auto run = std::find_if(events.begin(), events.end(),
                          [](const sim::PeiEvent& event) { return event.kind == sim::PeiEventKind::NotifyRun; });
  ASSERT_NE(run, events.end());
  EXPECT_EQ(run->status, 0u);  // the callback returns EFI_SUCCESS
}

}  // namespace
}  // namespace tvx::test
