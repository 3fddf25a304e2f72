// Power cuts at the NVRAM and the CMOS RAM, through the machine's bus: which
// bytes of the cut write land in each variant, and that nothing after the
// cut does.
#include "sim/devices/PowerCut.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "sim/devices/CmosRtc.h"
#include "sim/devices/Nvram.h"
#include "sim/devices/RegionProtection.h"
#include "sim/machine/BootEnded.h"

namespace tvx::sim {
namespace {

constexpr uint64_t kWindow = 0x90000000;  // where the test maps the NVRAM's linear window

// The linear window at kWindow, as function 2's BAR decodes it: offsets
// from its base.
struct Window : MemoryDevice {
  explicit Window(Nvram& store) : nvram(store) {}
  uint64_t memRead(uint64_t address, unsigned size) override { return nvram.memRead(address - kWindow, size); }
  void memWrite(uint64_t address, unsigned size, uint64_t value) override {
    nvram.memWrite(address - kWindow, size, value);
  }
  bool memWriteBlock(uint64_t address, std::span<const uint8_t> in) override {
    return nvram.memWriteBlock(address - kWindow, in);
  }
  Nvram& nvram;
};

// A bus with the NVRAM's linear window and the CMOS ports, both through one
// power cut.
struct Bench {
  Machine bus;
  Nvram nvram{std::vector<uint8_t>{}};
  CmosRtc cmos{std::array<uint8_t, kCmosSize>{}, {}, bus};
  Window window{nvram};
  PowerCut cut{bus};

  Bench() {
    bus.mapMemory(kWindow, kWindow + kNvramSize - 1, window);
    bus.mapIo(CmosRtc::kLowerIndex, CmosRtc::kLastPort, cmos);
    nvram.setPowerCut(&cut);
    cmos.setPowerCut(&cut);
    bus.addObserver(cut);
  }

  // Three persistent writes (a dword at NVRAM 0x10, CMOS byte 0x40, a byte
  // at NVRAM 0x20) with a read after each; returns where the power failed.
  std::optional<std::string> run() {
    try {
      bus.memWrite(kWindow + 0x10, 4, 0x44332211);
      bus.memRead(kWindow, 1);
      bus.ioWrite(CmosRtc::kLowerIndex, 1, 0x40);
      bus.ioWrite(CmosRtc::kLowerData, 1, 0x5A);
      bus.memRead(kWindow, 1);
      bus.memWrite(kWindow + 0x20, 1, 0x77);
      bus.memRead(kWindow, 1);
    } catch (const BootEnded& ended) {
      EXPECT_EQ(ended.outcome(), BootOutcome::PowerCycle);
      return std::string(ended.what());
    }
    return std::nullopt;
  }
};

struct Case {
  const char* name;
  uint64_t write;
  CutVariant variant;
  std::array<uint8_t, 4> dword;  // NVRAM 0x10-0x13 afterwards
  uint8_t cmos40;
  uint8_t nvram20;
};

class PowerCutTest : public ::testing::TestWithParam<Case> {};

TEST_P(PowerCutTest, LandsWhatTheVariantSaysAndNothingAfterIt) {
  const Case& c = GetParam();
  Bench bench;
  bench.cut.arm(c.write, c.variant);
  const std::optional<std::string> ended = bench.run();
  ASSERT_TRUE(ended.has_value()) << "the power never failed";
  EXPECT_NE(ended->find(" write " + std::to_string(c.write)), std::string::npos) << *ended;
  EXPECT_TRUE(bench.cut.cut());
  for (unsigned i = 0; i < 4; ++i) EXPECT_EQ(bench.nvram.bytes().read(0x10 + i), c.dword[i]) << "NVRAM byte " << i;
  EXPECT_EQ(bench.cmos.bytes()[0x40], c.cmos40);
  EXPECT_EQ(bench.nvram.bytes().read(0x20), c.nvram20);
}

INSTANTIATE_TEST_SUITE_P(
    Variants, PowerCutTest,
    ::testing::Values(Case{"DwordLost", 1, CutVariant::Lost, {0, 0, 0, 0}, 0, 0},
                      Case{"DwordTorn", 1, CutVariant::Torn, {0x11, 0x22, 0, 0}, 0, 0},
                      Case{"DwordLands", 1, CutVariant::Lands, {0x11, 0x22, 0x33, 0x44}, 0, 0},
                      Case{"CmosLost", 2, CutVariant::Lost, {0x11, 0x22, 0x33, 0x44}, 0, 0},
                      Case{"CmosLands", 2, CutVariant::Lands, {0x11, 0x22, 0x33, 0x44}, 0x5A, 0},
                      Case{"LastByteLost", 3, CutVariant::Lost, {0x11, 0x22, 0x33, 0x44}, 0x5A, 0},
                      Case{"LastByteLands", 3, CutVariant::Lands, {0x11, 0x22, 0x33, 0x44}, 0x5A, 0x77}),
    [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

// A write that runs from the locked read-only region (0x14000-0x17FFF) into
// the bytes after it brings only those to the store: it is recorded with
// them, and a torn cut lands half of them (the campaign arms it so; half of
// the access's width would never be reached, and the cut never made).
TEST(PowerCut, ATornWriteIntoALockedRegionLandsHalfOfWhatReachesTheStore) {
  RegionProtection protection(RegionProtectionLayout{});
  protection.ioWrite(RegionProtection::kDescriptor, 4, 0x62810140);  // read-only region locked
  Bench recorded;
  recorded.nvram.setProtection(protection);
  recorded.cut.arm(0, CutVariant::Lost, true);
  recorded.bus.memWrite(kWindow + 0x17FFC, 8, 0x8877665544332211);
  ASSERT_EQ(recorded.cut.recorded().size(), 1u);
  EXPECT_EQ(recorded.cut.recorded()[0].firstByte, 0x18000u);
  EXPECT_EQ(recorded.cut.recorded()[0].bytes, 4u);
  EXPECT_EQ(recorded.cut.recorded()[0].width, 8u);

  Bench torn;
  torn.nvram.setProtection(protection);
  torn.cut.arm(1, CutVariant::Torn, false, recorded.cut.recorded()[0].bytes / 2);
  EXPECT_THROW(torn.bus.memWrite(kWindow + 0x17FFC, 8, 0x8877665544332211), BootEnded);
  EXPECT_TRUE(torn.cut.cut());
  const uint8_t after[] = {0x55, 0x66, 0x00, 0x00};
  for (unsigned i = 0; i < 4; ++i) EXPECT_EQ(torn.nvram.bytes().read(0x18000 + i), after[i]) << "byte " << i;
}

// A block copy is one write, whatever its length: cut at it, its bytes land
// as the variant says of a write that wide; cut at the next one, it lands
// whole, counted and recorded once with all its bytes.
TEST(PowerCut, ABlockCopyIsOneWriteOfAllItsBytes) {
  const std::array<uint8_t, 8> block = {1, 2, 3, 4, 5, 6, 7, 8};
  const struct {
    const char* name;
    uint64_t write;
    CutVariant variant;
    unsigned landed;  // bytes of the block in the store afterwards
  } cases[] = {
      {"lost", 1, CutVariant::Lost, 0},
      {"torn", 1, CutVariant::Torn, 4},
      {"lands", 1, CutVariant::Lands, 8},
      {"the next write", 2, CutVariant::Lost, 8},
  };
  for (const auto& c : cases) {
    Bench bench;
    bench.cut.arm(c.write, c.variant, true);
    try {
      bench.bus.memWriteBlock(kWindow + 0x100, block);
      bench.bus.memRead(kWindow, 1);
      bench.bus.memWrite(kWindow + 0x20, 1, 0x77);
    } catch (const BootEnded& ended) {
      EXPECT_EQ(ended.outcome(), BootOutcome::PowerCycle) << c.name;
    }
    EXPECT_TRUE(bench.cut.cut()) << c.name;
    for (unsigned i = 0; i < block.size(); ++i) {
      EXPECT_EQ(bench.nvram.bytes().read(0x100 + i), i < c.landed ? block[i] : 0) << c.name << ", byte " << i;
    }
    EXPECT_EQ(bench.nvram.bytes().read(0x20), 0u) << c.name;
    ASSERT_FALSE(bench.cut.recorded().empty()) << c.name;
    EXPECT_EQ(bench.cut.recorded()[0].firstByte, 0x100u) << c.name;
    EXPECT_EQ(bench.cut.recorded()[0].bytes, c.landed) << c.name;
    EXPECT_EQ(bench.cut.writes(), c.write) << c.name;
  }
}

TEST(PowerCut, CountsOneWritePerAccessAndRecordsWhereEachWent) {
  Bench bench;
  bench.cut.arm(0, CutVariant::Lost, true);
  EXPECT_FALSE(bench.run().has_value());
  EXPECT_FALSE(bench.cut.cut());
  // Reads and the CMOS index write are not persistent writes.
  ASSERT_EQ(bench.cut.writes(), 3u);
  const auto recorded = bench.cut.recorded();
  ASSERT_EQ(recorded.size(), 3u);
  EXPECT_EQ(recorded[0].store, PersistentStore::Nvram);
  EXPECT_EQ(recorded[0].firstByte, 0x10u);
  EXPECT_EQ(recorded[0].width, 4u);
  EXPECT_EQ(recorded[0].bytes, 4u);
  EXPECT_EQ(recorded[1].store, PersistentStore::Cmos);
  EXPECT_EQ(recorded[1].firstByte, 0x40u);
  EXPECT_EQ(recorded[2].firstByte, 0x20u);
  EXPECT_EQ(recorded[2].width, 1u);
}

}  // namespace
}  // namespace tvx::sim
