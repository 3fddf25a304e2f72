// The cost model's arithmetic on a small scripted boot: each access is
// priced by the path that reaches what answers it (a figure of its own for
// every path and direction here, so a wrong path shows), block copies by
// their dword transfers, waits by their length; and the [cost] table.
#include "sim/machine/CostModel.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "sim/boot/BootSession.h"
#include "sim/boot/Scenario.h"

namespace tvx::sim {
namespace {

constexpr uint8_t kRootPortDevice = 0x1C;
constexpr uint8_t kRootPortFunction = 2;
constexpr uint64_t kNvramWindow = 0x90000000;  // function 2's BAR 5
constexpr uint64_t kFn0Memory = 0x90100000;    // function 0's BAR 1
constexpr uint16_t kFn0Io = 0x2000;            // function 0's BAR 0

// A figure of its own for each path and direction.
CostModel distinctFigures() {
  CostModel model;
  for (std::size_t path = 0; path < kCostClassCount; ++path) {
    model.ns[path] = {static_cast<uint32_t>(100 * (2 * path + 1) + 1), static_cast<uint32_t>(100 * (2 * path + 2) + 3)};
  }
  return model;
}

// The ASIC behind an open root port, with function 0's I/O and memory BARs
// and function 2's NVRAM window placed, through the backdoor.
void placeAsic(Server& server) {
  auto rootPort = [&](uint16_t reg, unsigned size, uint32_t value) {
    server.pokeConfig({0, kRootPortDevice, kRootPortFunction, reg}, size, value);
  };
  auto asic = [&](uint8_t fn, uint16_t reg, unsigned size, uint32_t value) {
    server.pokeConfig({Server::kAsicWiredBus, 0, fn, reg}, size, value);
  };
  rootPort(0x18, 4, 0x00010100);
  rootPort(0x1C, 2, 0x2020);
  rootPort(0x20, 4, 0x90C09000);
  rootPort(0x04, 2, 0x3);
  asic(0, 0x10, 4, kFn0Io);
  asic(0, 0x14, 4, static_cast<uint32_t>(kFn0Memory));
  asic(0, 0x04, 2, 0x3);
  asic(2, 0x24, 4, static_cast<uint32_t>(kNvramWindow));
  asic(2, 0x04, 2, 0x2);
}

struct PricedStep {
  const char* what;
  std::function<void(Machine&)> run;
  CostClass path;
  bool write;
  uint64_t transfers;  // accesses, or dword transfers of a block copy
};

TEST(CostModelTest, EveryAccessAdvancesTheClockByItsPathsFigure) {
  Scenario scenario = defaultScenario();
  scenario.server.cost = distinctFigures();
  BootSession session(scenario);
  placeAsic(session.server());
  Machine& m = session.machine();
  uint8_t buffer[10] = {};

  const std::vector<PricedStep> steps = {
      {"CONFIG_ADDRESS write", [](Machine& mm) { mm.ioWrite(0xCF8, 4, 0x8000E218); }, CostClass::ConfigAddress, true,
       1},
      {"configuration data read", [](Machine& mm) { mm.ioRead(0xCFC, 4); }, CostClass::ConfigData, false, 1},
      {"configuration data write", [](Machine& mm) { mm.ioWrite(0xCFC, 4, 0x00010100); }, CostClass::ConfigData, true,
       1},
      {"CMOS index write", [](Machine& mm) { mm.ioWrite(0x70, 1, 0x0F); }, CostClass::PortIo, true, 1},
      {"CMOS data read", [](Machine& mm) { mm.ioRead(0x71, 1); }, CostClass::PortIo, false, 1},
      {"ASIC I/O BAR read", [](Machine& mm) { mm.ioRead(kFn0Io + 0x73, 1); }, CostClass::PortIo, false, 1},
      {"unclaimed port read", [](Machine& mm) { mm.ioRead(0x80, 1); }, CostClass::PortIo, false, 1},
      {"PCI Express window read", [](Machine& mm) { mm.memRead(0x80100000, 4); }, CostClass::PciExpressConfig, false,
       1},
      {"PCI Express window write", [](Machine& mm) { mm.memWrite(0x801008A6, 2, 0x13); }, CostClass::PciExpressConfig,
       true, 1},
      {"flash read", [](Machine& mm) { mm.memRead(0xFFFFFFF0, 4); }, CostClass::FlashRead, false, 1},
      {"flash write, ignored", [](Machine& mm) { mm.memWrite(0xFFFFFFF0, 1, 0); }, CostClass::FlashRead, true, 1},
      {"NVRAM window read", [](Machine& mm) { mm.memRead(kNvramWindow + 0x275, 1); }, CostClass::NvramWindow, false, 1},
      {"NVRAM window write", [](Machine& mm) { mm.memWrite(kNvramWindow + 0x2D, 4, 0xDEADBEEF); },
       CostClass::NvramWindow, true, 1},
      {"10-byte copy from the NVRAM window", [&](Machine& mm) { mm.memReadBlock(kNvramWindow, buffer); },
       CostClass::NvramWindow, false, 3},
      {"4-byte copy into the NVRAM window",
       [&](Machine& mm) {
         mm.memWriteBlock(kNvramWindow, {buffer, 4});
       },
       CostClass::NvramWindow, true, 1},
      {"another BAR's register read", [](Machine& mm) { mm.memRead(kFn0Memory + 8, 4); }, CostClass::DeviceMemory,
       false, 1},
      {"unclaimed memory read", [](Machine& mm) { mm.memRead(0x70000000, 4); }, CostClass::DeviceMemory, false, 1},
  };
  const CostModel& figures = m.costs();
  uint64_t expectedTotal = 0;
  for (const PricedStep& step : steps) {
    SCOPED_TRACE(step.what);
    const uint64_t before = m.nowNanoseconds();
    ASSERT_FALSE(session.run([&] { step.run(m); }).has_value());
    const uint64_t expected = step.transfers * figures.access(step.path, step.write);
    EXPECT_EQ(m.nowNanoseconds() - before, expected);
    expectedTotal += expected;
  }
  // Delays and stalls count at their own length.
  m.wait(WaitKind::Delay, 7);
  m.wait(WaitKind::Stall, 3);
  expectedTotal += 10'000;
  EXPECT_EQ(m.nowNanoseconds(), expectedTotal);
  EXPECT_EQ(session.record(BootOutcome::Returned, "", std::nullopt).modelledNanoseconds, expectedTotal);
}

TEST(CostModelTest, TheCostTableOverridesSomeFiguresAndRefusesUnknownKeys) {
  Scenario scenario = parseScenario("[cost]\nport_io_read_ns = 1200\nnvram_write_ns = 90\n", "cost.toml");
  const CostModel& model = scenario.server.cost;
  EXPECT_EQ(model.access(CostClass::PortIo, false), 1200u);
  EXPECT_EQ(model.access(CostClass::NvramWindow, true), 90u);
  EXPECT_EQ(model.access(CostClass::PortIo, true), CostModel().access(CostClass::PortIo, true));
  EXPECT_EQ(model.block(CostClass::PortIo, false, 5), 2 * 1200u);

  EXPECT_THROW(parseScenario("[cost]\nport_io_ns = 1\n", "cost.toml"), ScenarioError);
  EXPECT_THROW(parseScenario("[cost]\nport_io_read_ns = -1\n", "cost.toml"), ScenarioError);
  EXPECT_THROW(parseScenario("[cost]\nport_io_read_ns = 0x100000000\n", "cost.toml"), ScenarioError);
  // Every figure has its key, and the key names it.
  for (std::size_t path = 0; path < kCostClassCount; ++path) {
    for (bool write : {false, true}) {
      const std::optional<CostFigure> figure = costFigure(costKey(static_cast<CostClass>(path), write));
      ASSERT_TRUE(figure.has_value());
      EXPECT_EQ(figure->path, static_cast<CostClass>(path));
      EXPECT_EQ(figure->write, write);
    }
  }
}

}  // namespace
}  // namespace tvx::sim
