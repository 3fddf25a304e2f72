// Nvram: the store's initial contents, its end, the linear window's
// little-endian accesses, and block copies out of it.
#include "sim/devices/Nvram.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// A block copy into the store lands what byte writes in order would: bytes
// in read-only and hidden regions and past the store are left alone,
// wherever the block starts and ends around them.
TEST(Nvram, ABlockCopyWritesAsItsBytesDo) {
  // Hidden: 0x4000 bytes from 0x10000; read-only: 0x4000 bytes from 0x14000.
  RegionProtection protection{RegionProtectionLayout{false, {0x60410100, 0x62810140}}};
  ASSERT_TRUE(protection.hidden(0x10000));
  ASSERT_FALSE(protection.writable(0x14000));
  const struct {
    uint64_t offset;
    std::size_t length;
  } blocks[] = {
      {0x0FF00, 0x100}, {0x0FFF0, 0x20},   {0x13FF8, 0x10},     {0x17FFC, 8},    {0x0FFFF, 0x8002},
      {0x0F000, 0x80},  {0x20FF0, 0x1020}, {kNvramSize - 3, 8}, {kNvramSize, 4}, {0, 0},
  };
  for (const auto& block : blocks) {
    Nvram copied(std::vector<uint8_t>(kNvramSize, 0x11));
    Nvram byBytes(std::vector<uint8_t>(kNvramSize, 0x11));
    copied.setProtection(protection);
    byBytes.setProtection(protection);
    std::vector<uint8_t> in(block.length);
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>(i * 5 + 3);
    ASSERT_TRUE(copied.memWriteBlock(block.offset, in));
    for (std::size_t i = 0; i < in.size(); ++i) byBytes.write(block.offset + i, in[i]);
    const uint64_t first = block.offset >= 0x10 ? block.offset - 0x10 : 0;
    for (uint64_t at = first; at < std::min<uint64_t>(block.offset + block.length + 0x10, kNvramSize); ++at) {
      ASSERT_EQ(copied.bytes().read(at), byBytes.bytes().read(at))
          << std::hex << "block at 0x" << block.offset << ", byte 0x" << at;
    }
  }
}

}  // namespace
}  // namespace tvx::sim
