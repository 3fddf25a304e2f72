// The Boot harness's repair of the EV checksum word, against a plain sum of
// the area: patches that leave every page of the base shared, change part
// of a page or cross pages, and area sizes that move the area's start into
// a page or that the module refuses.
#include "fuzz/support/EvChecksumRepair.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace tvx::fuzz {
namespace {

constexpr std::size_t kImageSize = 0xC0000;

struct Patch {
  std::size_t offset;
  std::vector<uint8_t> bytes;
};

struct RepairCase {
  const char* name;
  std::vector<Patch> patches;
};

uint32_t areaSizeOf(const sim::PagedImage& nvram) {
  uint32_t size = 0;
  for (unsigned i = 0; i < 4; ++i) size |= static_cast<uint32_t>(nvram.read(0x14 + i)) << (8 * i);
  return size;
}

uint16_t wordOf(const sim::PagedImage& nvram) {
  return static_cast<uint16_t>(nvram.read(0x1000) | nvram.read(0x1001) << 8);
}

// Random bytes in the first 64 KiB, a full-sized area (0xF000), a wrong
// checksum word.
sim::PagedImage baseImage() {
  sim::PagedImage nvram(kImageSize, 0xFF);
  uint32_t state = 0x2545F491;
  for (std::size_t at = 0; at < 0x10000; ++at) {
    state = state * 1664525 + 1013904223;
    nvram.write(at, static_cast<uint8_t>(state >> 24));
  }
  nvram.write(0x14, std::vector<uint8_t>{0x00, 0xF0, 0x00, 0x00});
  return nvram;
}

class EvChecksumRepairTest : public ::testing::TestWithParam<RepairCase> {};

TEST_P(EvChecksumRepairTest, MakesTheWordAndTheAreaSumToZero) {
  const sim::PagedImage base = baseImage();
  const EvChecksumRepair repair(base);
  sim::PagedImage nvram = base;
  for (const Patch& patch : GetParam().patches) nvram.write(patch.offset, patch.bytes);
  const uint16_t wordBefore = wordOf(nvram);

  repair(nvram);

  const uint32_t areaSize = areaSizeOf(nvram);
  if (areaSize < 0x10 || areaSize > 0xF000) {
    EXPECT_EQ(wordOf(nvram), wordBefore);
    return;
  }
  uint16_t sum = wordOf(nvram);
  for (std::size_t at = 0x10000 - (areaSize - 2); at <= 0xFFFF; ++at) sum = static_cast<uint16_t>(sum + nvram.read(at));
  EXPECT_EQ(sum, 0) << "area size 0x" << std::hex << areaSize;
}

INSTANTIATE_TEST_SUITE_P(
    Patches, EvChecksumRepairTest,
    ::testing::Values(RepairCase{"NothingPatched", {}}, RepairCase{"OneByteInAPage", {{0x5123, {0x42}}}},
                      RepairCase{"APatchAcrossPages", {{0x2FFE, {1, 2, 3, 4}}}},
                      RepairCase{"TheFirstAndLastBytesSummed", {{0x1002, {0x80}}, {0xFFFF, {0x7F}}}},
                      RepairCase{"TheSmallestArea", {{0x14, {0x10, 0x00}}}},
                      RepairCase{"AnAreaStartingInAnUnchangedPage", {{0x14, {0x23, 0x81}}}},
                      RepairCase{"AnAreaStartingInAChangedPage", {{0x14, {0x23, 0x81}}, {0x7FF0, {9, 9, 9, 9}}}},
                      RepairCase{"AnAreaTooSmall", {{0x14, {0x0F, 0x00}}}},
                      RepairCase{"AnAreaTooLarge", {{0x14, {0x01, 0xF0}}}}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace tvx::fuzz
