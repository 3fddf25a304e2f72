// Nvram: the store's initial contents, its end, the linear window's
// little-endian accesses, and block copies out of it.
#include "sim/devices/Nvram.h"

#include <gtest/gtest.h>

#include <vector>

#include "sim/devices/RegionProtection.h"
#include "sim/server/ServerLayout.h"

namespace tvx::sim {
namespace {

TEST(Nvram, StartsFromItsContentsAndEndsAtItsSize) {
  Nvram nvram(std::vector<uint8_t>{0x11, 0x22});
  EXPECT_EQ(nvram.read(0), 0x11u);
  EXPECT_EQ(nvram.read(1), 0x22u);
  EXPECT_EQ(nvram.read(2), 0x00u) << "past the given contents";
  nvram.write(kNvramSize - 1, 0x33);
  EXPECT_EQ(nvram.read(kNvramSize - 1), 0x33u);
  EXPECT_EQ(nvram.read(kNvramSize), 0xFFu) << "past the store";
  nvram.write(kNvramSize, 0x44);
  EXPECT_EQ(nvram.read(kNvramSize), 0xFFu);
  nvram.reset();
  EXPECT_EQ(nvram.read(0), 0x11u) << "non-volatile";
}

TEST(Nvram, TheLinearWindowIsLittleEndianAndStopsAtTheEnd) {
  Nvram nvram(std::vector<uint8_t>(kNvramSize, 0x00));
  nvram.write(0x1234, 0xAB);
  nvram.write(0x1235, 0xCD);
  EXPECT_EQ(nvram.memRead(0x1234, 2), 0xCDABu);
  EXPECT_EQ(nvram.memRead(0x1233, 4), 0x00CDAB00u);
  nvram.memWrite(kNvramSize - 4, 8, 0x8877665511223344);
  EXPECT_EQ(nvram.read(kNvramSize - 1), 0x11u);
  EXPECT_EQ(nvram.read(kNvramSize - 4), 0x44u);
  EXPECT_EQ(nvram.memRead(kNvramSize - 2, 4), 0xFFFF1122u) << "bytes past the end read 0xFF";
}

// A block copy gives what byte reads give: hidden bytes and bytes past the
// store read 0xFF, wherever the block starts and ends around them.
TEST(Nvram, ABlockCopyReadsAsItsBytesDo) {
  std::vector<uint8_t> contents(kNvramSize);
  for (std::size_t i = 0; i < contents.size(); ++i) contents[i] = static_cast<uint8_t>(i * 7 + 1);
  Nvram nvram(contents);
  // Hidden: 0x4000 bytes from 0x10000 (code 3, one granule from 0x10000).
  RegionProtection protection{RegionProtectionLayout{false, {0x60410100}}};
  nvram.setProtection(protection);
  ASSERT_TRUE(protection.hidden(0x10000));
  const struct {
    uint64_t offset;
    std::size_t length;
  } blocks[] = {
      {0x0FF00, 0x100},  {0x0FFF0, 0x20},     {0x13FF8, 0x10}, {0x0FFFF, 0x4002},
      {0x20000, 0x1000}, {kNvramSize - 3, 8}, {kNvramSize, 4}, {0, 0},
  };
  for (const auto& block : blocks) {
    std::vector<uint8_t> copied(block.length, 0x5A);
    ASSERT_TRUE(nvram.memReadBlock(block.offset, copied));
    for (std::size_t i = 0; i < block.length; ++i) {
      ASSERT_EQ(copied[i], nvram.read(block.offset + i)) << std::hex << "block at 0x" << block.offset << ", byte " << i;
    }
  }
}

}  // namespace
}  // namespace tvx::sim
