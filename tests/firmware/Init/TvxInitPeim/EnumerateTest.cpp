// The enumeration on whole servers: the registers and PCDs it leaves, the
// topology walk, and servers with fewer functions.
#include "tests/firmware/support/ModuleTest.h"

#include "sim/common/GuidText.h"

namespace tvx::test {
namespace {

constexpr uint64_t kFn0IoBase = 0x10000008;
constexpr uint64_t kFn2IoBase = 0x10000009;
constexpr uint64_t kNvramWindowBase = 0x10000001;
constexpr uint64_t kMmioUsed = 0x1000000B;
constexpr uint64_t kIoUsed = 0x1000000D;

class EnumerateTest : public ModuleTest {
 protected:
  uint64_t mdePcd(uint64_t token) {
    const EFI_GUID space = *sim::parseGuid("A1AFF049-FDEB-442A-B320-13AB4CB72BBC");
    return session().pcds().value(space, token).value_or(~uint64_t{0});
  }

  void onlyFunctions(std::initializer_list<std::size_t> present) {
    for (auto& function : scenario.server.asic.functions) function.present = false;
    for (std::size_t function : present) scenario.server.asic.functions[function].present = true;
  }
};

TEST_F(EnumerateTest, DefaultServerGetsItsAddressesLargestBarFirst) {
  sim::BootRecord record = boot();
  ASSERT_TRUE(record.asserts.empty());

  // I/O from 0x2000: function 0 (0x100), function 2 (0x80), function 4 (0x20).
  EXPECT_EQ(asicConfig(0, 0x10), 0x2001u);
  EXPECT_EQ(asicConfig(2, 0x10), 0x2101u);
  EXPECT_EQ(asicConfig(4, 0x20), 0x2181u);
  // Memory from 0x90000000: the two 64 KB option ROMs (the later first),
  // then 16 MB, 8 MB, 1 MB, 64 KB, 16 KB and five 4 KB BARs.
  struct Bar {
    uint8_t function;
    uint16_t reg;
    uint32_t value;
  };
  const Bar bars[] = {
      {2, 0x30, 0x90000001},  // enabled by the enumeration
      {1, 0x30, 0x90010000}, {1, 0x10, 0x91000008}, {1, 0x18, 0x92000000}, {2, 0x24, 0x92800000},
      {6, 0x10, 0x92900000}, {1, 0x14, 0x92910000}, {7, 0x10, 0x92914000}, {5, 0x10, 0x92915000},
      {3, 0x10, 0x92916000}, {2, 0x14, 0x92917000}, {0, 0x14, 0x92918000},
  };
  for (const Bar& bar : bars) {
    EXPECT_EQ(asicConfig(bar.function, bar.reg), bar.value)
        << "function " << int(bar.function) << " register " << bar.reg;
  }

  EXPECT_EQ(asicPcd(kFn0IoBase), 0x2000u);
  EXPECT_EQ(asicPcd(kFn2IoBase), 0x2100u);
  EXPECT_EQ(asicPcd(kNvramWindowBase), 0x92800000u);
  EXPECT_EQ(asicPcd(kIoUsed), 0x0400u);        // (0x21A0 - 0x2000 + 0x400) & 0xFC00
  EXPECT_EQ(asicPcd(kMmioUsed), 0x02A00000u);  // (0x92919000 - 0x90000000 + 0x100000) & 0xFFF00000
  EXPECT_EQ(mdePcd(0x30000001), 0x92860000u);
  EXPECT_EQ(mdePcd(0x30000010), 0x9288C000u);
  EXPECT_EQ(mdePcd(0x30000013), 0x92890000u);

  // The root port forwards both windows and closes the prefetchable one.
  EXPECT_EQ(rootPortConfig(0x1C, 2), 0x2020u);
  EXPECT_EQ(rootPortConfig(0x20), 0x92909000u);
  EXPECT_EQ(rootPortConfig(0x24), 0x0000FFF0u);
  EXPECT_EQ(rootPortConfig(0x04, 2), 0x0147u);
}

TEST_F(EnumerateTest, CommandRegistersFollowEachFunctionsRole) {
  scenario.server.asic.functions[4].bars[0] = {sim::BarLayout::Kind::Memory, 0x1000, 0};
  boot();
  const uint16_t expected[8] = {0x0147, 0x0147, 0x0147, 0x0143, 0x0000, 0x0143, 0x0143, 0x0000};
  for (uint8_t function = 0; function < 8; ++function) {
    EXPECT_EQ(asicConfig(function, 0x04, 2), expected[function]) << "function " << int(function);
  }
  // Function 4 still got its addresses.
  EXPECT_NE(asicConfig(4, 0x10), 0u);
  EXPECT_NE(asicConfig(4, 0x20), 0u);
}

TEST_F(EnumerateTest, OnlyPresentFunctionsAreSizedAndProgrammed) {
  onlyFunctions({0, 2});
  ConfigRecorder configs;
  observe(configs);
  sim::BootRecord record = boot();

  EXPECT_TRUE(logHas(record, "FindandEnumerateTarvex: Tarvex Found and Initialized."));
  // The console writes the video function's own registers (0x44-0x97)
  // whether the function is there or not: a missing one shows nothing.
  auto consoleWrite = [](const sim::PciConfigCycle& cycle) {
    return cycle.function == 1 && cycle.reg >= 0x44 && cycle.reg <= 0x97;
  };
  for (const sim::PciConfigCycle& cycle : configs.cycles) {
    if (cycle.isWrite && cycle.bus == 1 && !consoleWrite(cycle)) {
      EXPECT_TRUE(cycle.function == 0 || cycle.function == 2) << "wrote function " << int(cycle.function);
    }
  }
  EXPECT_FALSE(configs.writesTo(0, 0x1C, 2).empty());
}

TEST_F(EnumerateTest, VariableStoreBasesFollowTheNvramWindow) {
  onlyFunctions({0, 2});
  scenario.server.asic.functions[2].romSize = 0;  // the 1 MB window is then the first memory BAR
  boot();
  EXPECT_EQ(asicPcd(kNvramWindowBase), 0x90000000u);
  EXPECT_EQ(mdePcd(0x30000001), 0x90060000u);
  EXPECT_EQ(mdePcd(0x30000010), 0x9008C000u);
  EXPECT_EQ(mdePcd(0x30000013), 0x90090000u);
}

struct TopologyCase {
  const char* name;
  std::vector<sim::PciTopologyNode> nodes;
  bool found;
  const char* assertion;  // raised during the walk, or null
};

class TopologyWalkTest : public EnumerateTest, public ::testing::WithParamInterface<TopologyCase> {};

sim::PciTopologyNode bus(uint8_t number, uint8_t qualifier = 0) {
  return {2, qualifier, number, {}};
}
sim::PciTopologyNode rootPort(uint8_t device, uint8_t function) {
  return {4, 0, uint8_t(device << 3 | function), {}};
}
sim::PciTopologyNode device(const char (&tag)[5]) {
  return {8, 0, 0, {tag[0], tag[1], tag[2], tag[3]}};
}

TEST_P(TopologyWalkTest, FindsTheTarvexNodeBehindItsRootPort) {
  scenario.platform.pciTopology = GetParam().nodes;
  sim::BootRecord record = boot();

  EXPECT_EQ(logHas(record, "FindandEnumerateTarvex: Tarvex Found and Initialized."), GetParam().found);
  EXPECT_EQ(logHas(record, "FindandEnumerateTarvex: Tarvex not found, Not Found"), !GetParam().found);
  if (GetParam().assertion != nullptr) {
    EXPECT_TRUE(assertedWith(record, GetParam().assertion));
  } else {
    EXPECT_TRUE(record.asserts.empty()) << record.asserts.front().description;
  }
  if (!GetParam().found) {
    EXPECT_EQ(asicPcd(kFn0IoBase), 0u);  // nothing published
  }
}

INSTANTIATE_TEST_SUITE_P(
    Walk, TopologyWalkTest,
    ::testing::Values(
        TopologyCase{"Plain", {bus(0), rootPort(0x1C, 2), device("TARV")}, true, nullptr},
        // Bus 0xFE with a zero qualifier stands for bus 0.
        TopologyCase{"PlaceholderBus", {bus(0xFE), rootPort(0x1C, 2), device("TARV")}, true, nullptr},
        TopologyCase{"OtherTagsPassedOver",
                     {bus(0), rootPort(0x1C, 0), device("NICX"), rootPort(0x1C, 2), device("XXXX"), device("TARV")},
                     true,
                     nullptr},
        // With another qualifier 0xFE is a real bus number, which the
        // enumeration asserts against.
        TopologyCase{"QualifiedBus", {bus(0xFE, 1), rootPort(0x1C, 2), device("TARV")}, true, "RootPortBus == 0"},
        TopologyCase{"WrongRootPort",
                     {bus(0), rootPort(0x1B, 0), device("TARV")},
                     true,
                     "RootPortDevice == _gPcd_BinaryPatch_PcdTarvexRootPortDevice"},
        // The walk ends at the end of the topology.
        TopologyCase{"NoTarvexNode", {bus(0), rootPort(0x1C, 2), device("NICX")}, false, "!EFI_ERROR (Status)"},
        TopologyCase{"EmptyTopology", {}, false, "!EFI_ERROR (Status)"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(EnumerateTest, WithoutPciTopologyPpiTheEnumerationIsSkipped) {
  scenario.platform.pciTopologyPpi = false;
  sim::BootRecord record = boot();
  EXPECT_TRUE(logHas(record, "FindandEnumerateTarvex: Unable to locate PCI topology PPI, Not Found"));
  EXPECT_FALSE(logHas(record, "EnumerateTarvex"));
  EXPECT_EQ(asicPcd(kFn0IoBase), 0u);
}

TEST_F(EnumerateTest, AFailedPcdSetAbortsThePublication) {
  session().pcds().armSetFailure(*sim::parseGuid("51719025-0DC6-4AE7-A999-5D4E82901520"), kFn2IoBase, EFI_NOT_FOUND,
                                 true);
  sim::BootRecord record = boot();
  EXPECT_TRUE(logHas(record, "FindandEnumerateTarvex: SetTarvexResourcePcds Failed, Aborted"));
  EXPECT_EQ(asicPcd(kNvramWindowBase), 0u);
}

TEST_F(EnumerateTest, DebugCodeChecksEveryPresentIdentifier) {
  scenario.server.cmos[sim::kCmosBankSize] = 2;  // debug code on; a failed assertion breaks
  scenario.server.asic.functions[5].identifier = 0x12345678;
  sim::BootRecord record = boot();
  EXPECT_EQ(record.outcome, sim::BootOutcome::Breakpoint);
  EXPECT_TRUE(assertedWith(record, "Identifier == ExpectedIdentifier[Function]"));
}

}  // namespace
}  // namespace tvx::test
