// The EV store written into a scenario's paged NVRAM: the same bytes as the
// store written into a plain image, a checksum word that makes the area sum
// to 0, the pages it does not reach still shared, nothing written when the
// store is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/boot/EvStoreImage.h"
#include "sim/server/ServerLayout.h"

namespace tvx::sim {
namespace {

// NVRAM that is not blank: every byte of the first 64 KiB and the page
// after them its own value.
PagedImage scenarioNvram() {
  std::vector<uint8_t> bytes(kEvAreaTop + 1 + PagedImage::kPageSize);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 31 + (i >> 8));
  return PagedImage(kNvramSize, 0x00, bytes);
}

struct StoreCase {
  const char* name;
  uint32_t areaSize;
  std::vector<EvEntry> evs;
};

// The store's word and the bytes L + 3 ... 0xFFFF, modulo 0x10000.
uint16_t areaSum(const std::vector<uint8_t>& nvram, uint32_t areaSize) {
  const uint32_t lower = kEvAreaTop + 1 - areaSize;
  uint16_t sum = static_cast<uint16_t>(nvram[lower] | nvram[lower + 1] << 8);
  for (uint32_t offset = lower + 3; offset <= kEvAreaTop; ++offset) sum = static_cast<uint16_t>(sum + nvram[offset]);
  return sum;
}

TEST(EvStoreImageTest, ThePagedStoreIsThePlainStoreWithItsUnreachedPagesShared) {
  const std::vector<StoreCase> cases = {
      {"smallest area, no EVs", 0x10, {}},
      {"smallest area, one EV", 0x10, {{"A", std::vector<uint8_t>(9, 7)}}},
      {"area across a page end", 0x1234, {{"XJHDTR", {0x01}}, {"XJTUDF", {0x07, 0x08}}}},
      {"largest area, records across a page end",
       kEvAreaMaxSize,
       {{"XJSBKT", std::vector<uint8_t>(0x1100, 0x41)}, {std::string(254, 'N'), {0x02}}}},
  };
  for (const StoreCase& c : cases) {
    SCOPED_TRACE(c.name);
    const PagedImage original = scenarioNvram();
    std::vector<uint8_t> plain = original.toVector();
    writeEvStore(plain, c.areaSize, c.evs);
    PagedImage paged = original;
    writeEvStore(paged, c.areaSize, c.evs);

    EXPECT_EQ(paged.toVector(), plain);
    EXPECT_EQ(areaSum(plain, c.areaSize), 0);
    EXPECT_EQ(paged.read(kEvAreaSizeOffset) | paged.read(kEvAreaSizeOffset + 1) << 8, c.areaSize & 0xFFFF);
    // Pages between the area's first page and the records' lowest one hold
    // what they held, shared; so do the pages past the first 64 KiB.
    std::size_t recordBytes = 0;
    for (const EvEntry& ev : c.evs) recordBytes += ev.name.size() + 3 + ev.value.size();
    const std::size_t lowestRecordPage =
        (kEvAreaTop + 1 - std::max<std::size_t>(recordBytes, 1)) / PagedImage::kPageSize;
    const std::size_t lowerPage = (kEvAreaTop + 1 - c.areaSize) / PagedImage::kPageSize;
    for (std::size_t page = lowerPage + 1; page < lowestRecordPage; ++page) {
      EXPECT_TRUE(paged.sharesPageWith(original, page * PagedImage::kPageSize)) << "page " << page;
    }
    EXPECT_TRUE(paged.sharesPageWith(original, kEvAreaTop + 1));
  }
}

TEST(EvStoreImageTest, ARefusedStoreLeavesTheImageAsItWas) {
  const std::vector<StoreCase> cases = {
      {"area too small", 0x0F, {}},
      {"area too large", kEvAreaMaxSize + 1, {}},
      {"EVs that do not fit", 0x10, {{"AB", std::vector<uint8_t>(10, 7)}}},
      {"empty name", 0x100, {{"", {0x01}}}},
      {"name of 255 characters", 0x1000, {{"XJHDTR", {0x01}}, {std::string(255, 'N'), {0x01}}}},
  };
  for (const StoreCase& c : cases) {
    SCOPED_TRACE(c.name);
    const PagedImage original = scenarioNvram();
    PagedImage paged = original;
    EXPECT_THROW(writeEvStore(paged, c.areaSize, c.evs), std::invalid_argument);
    EXPECT_EQ(paged, original);
    std::vector<uint8_t> plain = original.toVector();
    EXPECT_THROW(writeEvStore(plain, c.areaSize, c.evs), std::invalid_argument);
    EXPECT_EQ(plain, original.toVector());
  }
}

}  // namespace
}  // namespace tvx::sim
