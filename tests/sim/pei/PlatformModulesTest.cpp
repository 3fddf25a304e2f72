// The platform modules' PPIs, located through the PEI core the way the
// module finds them and observed through the simulated machine.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "sim/common/BootContext.h"
#include "sim/common/GuidText.h"
#include "sim/machine/BootEnded.h"
#include "sim/machine/Machine.h"
#include "sim/pei/DeviceConfigPpi.h"
#include "sim/pei/PcdDatabase.h"
#include "sim/pei/PcdPpi.h"
#include "sim/pei/PeiCore.h"
#include "sim/pei/PlatformModules.h"
#include "sim/pei/PlatformTopologyPeiPpi.h"
#include "sim/pei/StallPpi.h"

namespace tvx::sim {
namespace {

// Each test builds a Boot, which wires a machine, a PEI core, a PCD database and the platform
// together, binds them to the thread and installs the platform's PPIs. Calls then go through those
// PPI tables, and the results are read back from the core's event list, the machine's clock or an
// access observer. The PPI tables are shared objects rather than members of a Boot, so a call is
// answered by the boot bound most recently. The topology tests share one configuration of three
// nodes.
constexpr EFI_STATUS kSuccess = EFI_SUCCESS;

// Three nodes are enough for a first, a middle and a last one. The root port's third value works
// out as 0x1C << 3 = 0xE0, then | 2 = 0xE2, the byte RecordsHaveTheNodeLayout looks for.
PlatformConfig topologyConfig() {
  PlatformConfig config;
  config.pciTopology = {
      {PCI_TOPOLOGY_NODE_BUS, 0x01, 0x10, {'B', 'U', 'S', '0'}},
      {PCI_TOPOLOGY_NODE_ROOT_PORT, 0x02, 0x1C << 3 | 2, {'R', 'P', '0', '2'}},
      {PCI_TOPOLOGY_NODE_DEVICE, 0x03, 0x00, {'T', 'V', 'X', '0'}},
  };
  return config;
}

// One simulated boot: machine, PEI core, PCDs and platform, bound to the thread.
struct Boot {
  // The context has to be filled before install() runs, so that the platform is installed into a
  // fully wired boot.
  explicit Boot(PlatformConfig config = topologyConfig(), MachineLimits limits = {})
      : machine(limits), platform(std::move(config)), binding(context) {
    // These pointers lead to sibling members, so a Boot has to stay where it was built: in a copy
    // they would still point into the source object.
    context.machine = &machine;
    context.pei = &core;
    context.pcds = &pcds;
    context.platform = &platform;
    context.peiServices = core.services();
    platform.install(core);
  }

  // Asks for instance 0 and returns null when the lookup fails. A PPI installed with a null
  // interface gives null as well, so this cannot prove that such a PPI is absent.
  template <typename Ppi>
  const Ppi* locate(const EFI_GUID& guid) {
    void* ppi = nullptr;
    const EFI_PEI_SERVICES** services = core.services();
    if ((*services)->LocatePpi(services, &guid, 0, nullptr, &ppi) != EFI_SUCCESS) return nullptr;
    return static_cast<const Ppi*>(ppi);
  }

  // The core's log also holds events of other kinds, such as notification runs. They are dropped
  // here and the order of the rest is kept, so tests can compare whole sequences.
  std::vector<std::string> platformEvents() const {
    std::vector<std::string> texts;
    for (const PeiEvent& event : core.events()) {
      if (event.kind == PeiEventKind::Platform) texts.push_back(event.detail);
    }
    return texts;
  }

  Machine machine;
  PeiCore core;
  PcdDatabase pcds;
  PlatformModules platform;
  BootContext context;
  // Declared last because members are built in order and destroyed in reverse: the context exists
  // before it is bound, and the binding goes before the objects the context points to.
  ScopedBootBinding binding;
};

TEST(PlatformModules, InstallsThePresentPpisInOrder) {
  Boot boot;
  // The addresses are compared as well as the GUIDs, so a second table with equal contents would
  // not pass.
  const std::vector<std::pair<EFI_GUID, const void*>> expected = {
      {gEfiPeiPcdPpiGuid, &pcdPpi()},
      {gEfiPeiStallPpiGuid, &stallPpi()},
      {gPlatformTopologyPeiPpiGuid, &platformTopologyPeiPpi()},
      {gPciTopologyPpiGuid, &pciTopologyPpi()},
      {gDeviceConfigPpiGuid, &deviceConfigPpi()},
  };
  const auto installed = boot.core.installedPpis();
  ASSERT_EQ(installed.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_TRUE(sameGuid(installed[i].guid, expected[i].first)) << i;
    EXPECT_EQ(installed[i].interface, expected[i].second) << i;
    EXPECT_FALSE(installed[i].installedByModule) << i;
  }

  // Switching off two of the five PPIs leaves 5 - 2 = 3, and the topology PPI still has to be
  // found without the ones installed around it.
  PlatformConfig partial = topologyConfig();
  partial.stallPpi = false;
  partial.deviceConfigPpi = false;
  Boot without(partial);
  EXPECT_EQ(without.core.installedPpis().size(), 3u);
  EXPECT_EQ(without.locate<EFI_PEI_STALL_PPI>(gEfiPeiStallPpiGuid), nullptr);
  EXPECT_EQ(without.locate<DEVICE_CONFIG_PPI>(gDeviceConfigPpiGuid), nullptr);
  EXPECT_NE(without.locate<PCI_TOPOLOGY_PPI>(gPciTopologyPpiGuid), nullptr);
}

TEST(PciTopologyPpi, RecordsHaveTheNodeLayout) {
  Boot boot;
  const auto* ppi = boot.locate<PCI_TOPOLOGY_PPI>(gPciTopologyPpiGuid);
  ASSERT_NE(ppi, nullptr);
  const UINT8* node = nullptr;
  // The first call starts from null and yields node 0; the second steps by 1 to node 1, the root
  // port.
  ASSERT_EQ(ppi->GetNextTopologyNode(ppi, &node, 1), kSuccess);
  ASSERT_EQ(ppi->GetNextTopologyNode(ppi, &node, 1), kSuccess);
  // Bytes 8 and 9 are the configured 0x02 and 0xE2, and the name follows at 10 to 13. Two zero
  // bytes fill the record up to 16, the distance between nodes that the walk tests rely on.
  const std::array<uint8_t, 16> rootPort = {16, 0, 0, 0, 4, 0, 0, 0, 0x02, 0xE2, 'R', 'P', '0', '2', 0, 0};
  EXPECT_EQ(std::memcmp(node, rootPort.data(), rootPort.size()), 0);
}

TEST(PciTopologyPpi, WalkStepsThroughTheNodesAndStopsAtTheEnd) {
  Boot boot;
  const auto* ppi = boot.locate<PCI_TOPOLOGY_PPI>(gPciTopologyPpiGuid);
  ASSERT_NE(ppi, nullptr);
  const uint8_t* records = boot.platform.pciTopology().records().data();

  const UINT8* node = nullptr;
  EXPECT_EQ(ppi->GetNextTopologyNode(ppi, &node, 5), kSuccess);  // the first, whatever the step
  EXPECT_EQ(node, records);
  // From node 0 a step of 2 lands on node 2, at byte 2 * 16 = 32.
  EXPECT_EQ(ppi->GetNextTopologyNode(ppi, &node, 2), kSuccess);
  EXPECT_EQ(node, records + 32);
  EXPECT_EQ(node[PCI_TOPOLOGY_NODE_TYPE], PCI_TOPOLOGY_NODE_DEVICE);
  // A zero step would return the same node for ever, so it is an error. The caller keeps its
  // position, unlike with a foreign pointer, which is cleared.
  EXPECT_EQ(ppi->GetNextTopologyNode(ppi, &node, 0), EFI_INVALID_PARAMETER);
  EXPECT_EQ(node, records + 32);  // unchanged
  // Node 2 + 1 = 3 is past the last node. The pointer becomes null, which is also the value that
  // starts a walk, so a caller must stop on the status.
  EXPECT_EQ(ppi->GetNextTopologyNode(ppi, &node, 1), EFI_NOT_FOUND);
  EXPECT_EQ(node, nullptr);

  // With plain wrapping arithmetic, 1 plus the largest UINTN is 0, which would pass for node 0.
  node = records + 16;
  EXPECT_EQ(ppi->GetNextTopologyNode(ppi, &node, ~UINTN{0}), EFI_NOT_FOUND);  // no overflow into a node
  EXPECT_EQ(node, nullptr);

  // An event names the node the call started from, and refused calls are logged too. The huge step
  // is printed with to_string because its digits depend on the width of UINTN.
  EXPECT_EQ(boot.platformEvents(),
            (std::vector<std::string>{
                "GetNextTopologyNode(first) -> Success, node 0",
                "GetNextTopologyNode(node 0, step 2) -> Success, node 2",
                "GetNextTopologyNode(node 2, step 0) -> Invalid Parameter",
                "GetNextTopologyNode(node 2, step 1) -> Not Found",
                "GetNextTopologyNode(node 1, step " + std::to_string(~UINTN{0}) + ") -> Not Found",
            }));
}

TEST(PciTopologyPpi, ForeignPointersAreRefused) {
  Boot boot;
  const PCI_TOPOLOGY_PPI& ppi = pciTopologyPpi();
  const uint8_t* records = boot.platform.pciTopology().records().data();
  const std::array<uint8_t, 16> copy{};
  // Goes through an integer because pointer arithmetic to before the start of an array is
  // undefined in C++.
  const auto* before = reinterpret_cast<const UINT8*>(reinterpret_cast<uintptr_t>(records) - 16);
  // Covers a buffer elsewhere, an address inside a node but not at its start, the end of the table
  // (3 * 16 = 48) and one record before it.
  for (const UINT8* foreign : {copy.data(), records + 1, records + 48, before}) {
    const UINT8* node = foreign;
    EXPECT_EQ(ppi.GetNextTopologyNode(&ppi, &node, 1), EFI_INVALID_PARAMETER);
    EXPECT_EQ(node, nullptr);
  }
  EXPECT_EQ(ppi.GetNextTopologyNode(&ppi, nullptr, 1), EFI_INVALID_PARAMETER);

  // Binding a second boot makes the same PPI object answer from an empty topology, where even the
  // first node is Not Found.
  Boot empty{PlatformConfig{}};
  const UINT8* node = nullptr;
  EXPECT_EQ(ppi.GetNextTopologyNode(&ppi, &node, 1), EFI_NOT_FOUND);
  EXPECT_EQ(node, nullptr);
}

struct AccessLog : AccessObserver {
  void onAccess(const Access& access) override { accesses.push_back(access); }
  std::vector<Access> accesses;
};

TEST(DeviceConfigPpi, WritesTheRegisterThroughTheConfigurationPort) {
  Boot boot;
  AccessLog log;
  boot.machine.addObserver(log);
  const auto* ppi = boot.locate<DEVICE_CONFIG_PPI>(gDeviceConfigPpiGuid);
  ASSERT_NE(ppi, nullptr);

  UINT8 value = 0xA5;
  ASSERT_EQ(ppi->WriteConfig(ppi, 0x0B, 0x30, DEVICE_CONFIG_WRITE_BYTE, &value), kSuccess);
  // Port 0x2E takes an index and 0x2F its data: index 0x07 receives the device 0x0B, then index
  // 0x30, the register, receives the value. Swapping the pairs would write the register before the
  // device is chosen.
  const std::vector<std::pair<uint64_t, uint64_t>> expected = {{0x2E, 0x07}, {0x2F, 0x0B}, {0x2E, 0x30}, {0x2F, 0xA5}};
  ASSERT_EQ(log.accesses.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(log.accesses[i].kind, AccessKind::IoWrite) << i;
    EXPECT_EQ(log.accesses[i].size, 1u) << i;
    EXPECT_EQ(log.accesses[i].address, expected[i].first) << i;
    EXPECT_EQ(log.accesses[i].value, expected[i].second) << i;
  }

  // Both refusals must come before any port is written, so the access count stays at four.
  EXPECT_EQ(ppi->WriteConfig(ppi, 0x0B, 0x30, 1, &value), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ppi->WriteConfig(ppi, 0x0B, 0x30, DEVICE_CONFIG_WRITE_BYTE, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(log.accesses.size(), expected.size());
  // The log is declared after the boot and so is destroyed first; it must be detached while it
  // still exists.
  boot.machine.removeObserver(log);

  const auto events = boot.platformEvents();
  // One event for the write and one for each refused call.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0], "DeviceConfig WriteConfig device 0x0B register 0x30 value 0xA5");
}

TEST(StallPpi, AdvancesTheVirtualClock) {
  Boot boot(topologyConfig(), MachineLimits{.timeLimitMicroseconds = 1000, .accessBudget = 100});
  const auto* ppi = boot.locate<EFI_PEI_STALL_PPI>(gEfiPeiStallPpiGuid);
  ASSERT_NE(ppi, nullptr);
  EXPECT_EQ(ppi->Resolution, 1u);
  EXPECT_EQ(ppi->Stall(boot.core.services(), ppi, 250), kSuccess);
  EXPECT_EQ(ppi->Stall(boot.core.services(), ppi, 250), kSuccess);
  EXPECT_EQ(boot.machine.nowMicroseconds(), 500u);
  // The clock stands at 250 + 250 = 500, and 500 + 501 = 1001 exceeds the limit of 1000. The boot
  // then ends by exception, so Stall does not return a status.
  EXPECT_THROW(ppi->Stall(boot.core.services(), ppi, 501), BootEnded);  // past the time limit
}

TEST(PlatformTopologyPeiPpi, RecordsGpioInitAndUnexpectedHooks) {
  Boot boot;
  const auto* ppi = boot.locate<PLATFORM_TOPOLOGY_PEI_PPI>(gPlatformTopologyPeiPpiGuid);
  ASSERT_NE(ppi, nullptr);
  EXPECT_EQ(ppi->PlatformTarvexGpioInit(), kSuccess);
  // Hooks take no arguments, yet the events tell them apart. The array index counts from 0 and the
  // event text from 1, so Hooks[12] is reported as hook 13.
  ppi->Hooks[0]();
  ppi->Hooks[12]();
  EXPECT_EQ(boot.platformEvents(),
            (std::vector<std::string>{"PlatformTarvexGpioInit called", "unexpected call to platform hook 1",
                                      "unexpected call to platform hook 13"}));
}

// A plain function pointer carries no test state, so the finding travels in the return status,
// which the core stores in the NotifyRun event.
EFI_STATUS EFIAPI countNotify(EFI_PEI_SERVICES**, EFI_PEI_NOTIFY_DESCRIPTOR*, VOID* ppi) {
  return ppi == nullptr ? EFI_SUCCESS : EFI_ABORTED;
}

TEST(MemoryDiscovered, SignalInstallsTheNullPpiAndRunsItsNotifications) {
  Boot boot;
  // NotifyPpi takes a list of descriptors, and the terminate flag marks this single one as its
  // end.
  const EFI_PEI_NOTIFY_DESCRIPTOR notify = {
      EFI_PEI_PPI_DESCRIPTOR_NOTIFY_CALLBACK | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &gEfiPeiMemoryDiscoveredPpiGuid,
      &countNotify};
  const EFI_PEI_SERVICES** services = boot.core.services();
  // Registered before the signal, so that the run seen below is caused by the installation.
  ASSERT_EQ((*services)->NotifyPpi(services, &notify), kSuccess);

  ASSERT_EQ(boot.platform.signalMemoryDiscovered(boot.core), kSuccess);
  // Read from the installed list, because locating this PPI would give null whether or not it is
  // there.
  const InstalledPpi& signal = boot.core.installedPpis().back();
  EXPECT_TRUE(sameGuid(signal.guid, gEfiPeiMemoryDiscoveredPpiGuid));
  EXPECT_EQ(signal.interface, nullptr);
  EXPECT_FALSE(signal.installedByModule);
  const PeiEvent& run = boot.core.events().back();
  EXPECT_EQ(run.kind, PeiEventKind::NotifyRun);
  EXPECT_EQ(run.status, 0u);  // the callback saw a null interface
}

}  // namespace
}  // namespace tvx::sim
