// The differential check: the built image boots as the host build does, a
// copy of the image with one constant flipped is caught at the first access
// the constant changes, and the comparison's own rules (block copies, the
// order of what it compares) hold on hand-made runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "sim/cpu/CpuComparison.h"
#include "sim/cpu/Ia32Image.h"

extern "C" EFI_STATUS EFIAPI _ModuleEntryPoint(EFI_PEI_FILE_HANDLE FileHandle, const EFI_PEI_SERVICES** PeiServices);

namespace tvx::test {
namespace {

// The image-relative address the map gives a data symbol.
uint32_t mapAddress(const std::string& symbol) {
  std::ifstream map(sim::mapPathOf(TVX_IA32_IMAGE_FILE));
  std::string line;
  while (std::getline(map, line)) {
    const std::size_t at = line.find(symbol);
    if (at == std::string::npos) continue;
    std::istringstream fields(line.substr(at));
    std::string name, address;
    fields >> name >> address;
    return static_cast<uint32_t>(std::stoul(address, nullptr, 16));
  }
  ADD_FAILURE() << symbol << " is not in the map";
  return 0;
}

uint32_t valueOf(const std::string& access) {
  return static_cast<uint32_t>(std::stoul(access.substr(access.find("value ") + 6), nullptr, 16));
}

TEST(CpuComparisonTest, TheBuiltImageBootsTheDefaultServerAsTheHostBuildDoes) {
  const sim::Ia32Image image = sim::loadIa32Image(TVX_IA32_IMAGE_FILE);
  const sim::CpuComparison comparison = sim::compareCpus(sim::defaultScenario(), _ModuleEntryPoint, image);
  EXPECT_FALSE(comparison.difference.has_value())
      << comparison.difference->what << "\n  host: " << comparison.difference->host
      << "\n  emulated: " << comparison.difference->emulated;
  EXPECT_GT(comparison.host.trace.size(), 1000u);
  EXPECT_GT(comparison.emulated.trace.size(), comparison.host.trace.size()) << "block copies run in pieces";
  // Both boots of the factory-fresh server: the defaults, then the trust.
  ASSERT_EQ(comparison.emulated.result.report.boots.size(), 2u);
  EXPECT_EQ(comparison.emulated.result.report.boots.front().outcome, sim::BootOutcome::PowerCycle);
  EXPECT_EQ(comparison.emulated.result.report.boots.back().outcome, sim::BootOutcome::Returned);
}

TEST(CpuComparisonTest, WindowsAssignedBelowTheUsualHoleReachTheBusAsOnTheHostBuild) {
  // Without PCDs the module assigns its BARs from the bottom of memory: the
  // NVRAM window lands at 0x02800000, where nothing decodes it, and both
  // builds go on past the floating bus.
  const sim::Scenario scenario = sim::parseScenario(R"(
[server]
name = "low windows"
[root_port]
device = 0x1C
function = 2
bus_numbers = 0x00010100
[[topology]]
type = "bus"
number = 0xFE
qualifier = 0
[[topology]]
type = "root_port"
device = 0x1C
function = 2
[[topology]]
type = "device"
device = 0
function = 0
tag = "TARV"
)",
                                                    "low windows");
  const sim::Ia32Image image = sim::loadIa32Image(TVX_IA32_IMAGE_FILE);
  const sim::CpuComparison comparison = sim::compareCpus(scenario, _ModuleEntryPoint, image);
  EXPECT_FALSE(comparison.difference.has_value())
      << comparison.difference->what << "\n  host: " << comparison.difference->host
      << "\n  emulated: " << comparison.difference->emulated;
  const bool low = std::any_of(comparison.host.trace.begin(), comparison.host.trace.end(), [](const auto& traced) {
    return traced.access.kind == sim::AccessKind::MemoryWrite && traced.access.address >= 0x02000000 &&
           traced.access.address < 0x80000000;
  });
  EXPECT_TRUE(low) << "the scenario no longer places a window below the hole";
  // An NVRAM behind a window nothing decodes never holds a signature: each
  // first pass loads the defaults and has the server power-cycled.
  EXPECT_EQ(comparison.emulated.result.report.boots.front().outcome, sim::BootOutcome::PowerCycle);
}

TEST(CpuComparisonTest, AFlippedImageConstantIsNamedAtTheFirstAccessItChanges) {
  // The root port's device number (0x1C), a binary-patchable byte of the
  // image, becomes 0x1D in a copy: the first configuration address written
  // for the root port differs in its device field.
  std::ifstream in(TVX_IA32_IMAGE_FILE, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const uint32_t device = mapAddress("?_gPcd_BinaryPatch_PcdTarvexRootPortDevice@@");
  ASSERT_EQ(bytes.at(device), 0x1C);
  bytes[device] = 0x1D;
  sim::Ia32Image flipped = sim::loadIa32Image(TVX_IA32_IMAGE_FILE);
  flipped.pe = sim::PeImage::parse(bytes);

  const sim::CpuComparison comparison = sim::compareCpus(sim::defaultScenario(), _ModuleEntryPoint, flipped);
  ASSERT_TRUE(comparison.difference.has_value());
  const sim::CpuDifference& difference = *comparison.difference;
  EXPECT_EQ(difference.what.rfind("access ", 0), 0u) << difference.what;
  EXPECT_EQ(difference.host.rfind("io_write 0x0CF8 size 4 value ", 0), 0u) << difference.host;
  EXPECT_EQ(difference.emulated.rfind("io_write 0x0CF8 size 4 value ", 0), 0u) << difference.emulated;
  EXPECT_EQ(valueOf(difference.host) >> 11 & 0x1F, 0x1Cu);
  EXPECT_EQ(valueOf(difference.emulated) >> 11 & 0x1F, 0x1Du);
  EXPECT_NE(difference.emulated.find("(in "), std::string::npos) << "the emulated side names its function";
  EXPECT_FALSE(difference.context.empty());
}

sim::CpuRun runWith(std::vector<sim::Access> accesses) {
  sim::CpuRun run;
  run.result.report.boots.emplace_back();
  run.result.finalState.nvram.assign(16, 0);
  for (const sim::Access& access : accesses) run.trace.push_back({access, 0});
  return run;
}

TEST(CpuComparisonTest, ABlockCopyMatchesItsBytesInOrderAndNothingElse) {
  using sim::AccessKind;
  const sim::CpuRun host =
      runWith({{AccessKind::MemoryRead, 0x92800000, 3, 0, true}, {AccessKind::IoWrite, 0x80, 1, 0x55, false}});
  auto bytes = [](uint64_t second) {
    return runWith({{AccessKind::MemoryRead, 0x92800000, 1, 0x11, false},
                    {AccessKind::MemoryRead, second, 1, 0x22, false},
                    {AccessKind::MemoryRead, 0x92800002, 1, 0x33, false},
                    {AccessKind::IoWrite, 0x80, 1, 0x55, false}});
  };
  EXPECT_FALSE(sim::firstDifference(host, bytes(0x92800001)).has_value());

  const std::optional<sim::CpuDifference> skipped = sim::firstDifference(host, bytes(0x92800002));
  ASSERT_TRUE(skipped.has_value());
  EXPECT_EQ(skipped->what, "access 1 (emulated access 2)");
  EXPECT_EQ(skipped->host,
            "memory_read 0x92800000 block of 3 bytes, from its byte 1: memory_read 0x92800001 in pieces of 1, 2, 4 "
            "or 8 bytes, each aligned to its size");

  // Then what the boots left: a trace that agrees, an NVRAM byte that does not.
  sim::CpuRun emulated = bytes(0x92800001);
  emulated.result.finalState.nvram[5] = 0xA5;
  const std::optional<sim::CpuDifference> nvram = sim::firstDifference(host, emulated);
  ASSERT_TRUE(nvram.has_value());
  EXPECT_EQ(nvram->what, "NVRAM byte 0x5");
  EXPECT_EQ(nvram->emulated, "0xA5");
}

// The image's pieces of one host block copy of 9 bytes from 0x92800001 (up
// to 0x92800009), followed by the same port write on both sides.
struct BlockPieces {
  const char* name;
  std::vector<std::pair<uint64_t, uint32_t>> pieces;  // address, size
  sim::AccessKind kind = sim::AccessKind::MemoryRead;
  std::optional<uint32_t> failsAtByte;  // of the block; none when the pieces match
  std::size_t failsAtPiece = 0;         // the emulated access shown, from 1
};

void PrintTo(const BlockPieces& pieces, std::ostream* out) {
  *out << pieces.name;
}

class BlockPiecesTest : public ::testing::TestWithParam<BlockPieces> {};

TEST_P(BlockPiecesTest, MatchOnlyWhenTheyCoverTheBlockInOrderInAlignedPieces) {
  using sim::AccessKind;
  const BlockPieces& pieces = GetParam();
  const sim::CpuRun host =
      runWith({{AccessKind::MemoryRead, 0x92800001, 9, 0, true}, {AccessKind::IoWrite, 0x80, 1, 0x55, false}});
  std::vector<sim::Access> accesses;
  for (const auto& [address, size] : pieces.pieces) accesses.push_back({pieces.kind, address, size, 0x11, false});
  accesses.push_back({AccessKind::IoWrite, 0x80, 1, 0x55, false});
  const std::optional<sim::CpuDifference> difference = sim::firstDifference(host, runWith(accesses));
  if (!pieces.failsAtByte) {
    EXPECT_FALSE(difference.has_value()) << difference->host << "\n" << difference->emulated;
    return;
  }
  ASSERT_TRUE(difference.has_value());
  EXPECT_EQ(difference->what, "access 1 (emulated access " + std::to_string(pieces.failsAtPiece) + ")");
  EXPECT_EQ(
      difference->host.rfind(
          "memory_read 0x92800001 block of 9 bytes, from its byte " + std::to_string(*pieces.failsAtByte) + ": ", 0),
      0u)
      << difference->host;
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, BlockPiecesTest,
    ::testing::Values(
        BlockPieces{"Bytes",
                    {{0x92800001, 1},
                     {0x92800002, 1},
                     {0x92800003, 1},
                     {0x92800004, 1},
                     {0x92800005, 1},
                     {0x92800006, 1},
                     {0x92800007, 1},
                     {0x92800008, 1},
                     {0x92800009, 1}},
                    sim::AccessKind::MemoryRead,
                    std::nullopt},
        BlockPieces{
            "AlignedDwordBetweenBytes",
            {{0x92800001, 1}, {0x92800002, 1}, {0x92800003, 1}, {0x92800004, 4}, {0x92800008, 1}, {0x92800009, 1}},
            sim::AccessKind::MemoryRead,
            std::nullopt},
        BlockPieces{"WordsAndADword",
                    {{0x92800001, 1}, {0x92800002, 2}, {0x92800004, 4}, {0x92800008, 2}},
                    sim::AccessKind::MemoryRead,
                    std::nullopt},
        BlockPieces{"ASkippedByte", {{0x92800001, 1}, {0x92800003, 1}}, sim::AccessKind::MemoryRead, 1, 2},
        BlockPieces{"AMisalignedDword", {{0x92800001, 1}, {0x92800002, 4}}, sim::AccessKind::MemoryRead, 1, 2},
        BlockPieces{"ADwordPastTheBlock",
                    {{0x92800001, 1}, {0x92800002, 1}, {0x92800003, 1}, {0x92800004, 4}, {0x92800008, 4}},
                    sim::AccessKind::MemoryRead,
                    7,
                    5},
        BlockPieces{"AThreeBytePiece",
                    {{0x92800001, 1}, {0x92800002, 1}, {0x92800003, 1}, {0x92800004, 3}},
                    sim::AccessKind::MemoryRead,
                    3,
                    4},
        BlockPieces{"TheOtherKind",
                    {{0x92800001, 1}, {0x92800002, 1}, {0x92800003, 1}, {0x92800004, 4}, {0x92800008, 2}},
                    sim::AccessKind::MemoryWrite,
                    0,
                    1},
        BlockPieces{
            "TooFewPieces", {{0x92800001, 1}, {0x92800002, 2}, {0x92800004, 4}}, sim::AccessKind::MemoryRead, 7, 4}),
    [](const ::testing::TestParamInfo<BlockPieces>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace tvx::test
