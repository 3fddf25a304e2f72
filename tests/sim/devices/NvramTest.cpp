// Nvram: the store's initial contents, its end, and the linear window's
// little-endian accesses.
#include "sim/devices/Nvram.h"

#include <gtest/gtest.h>

#include <vector>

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

}  // namespace
}  // namespace tvx::sim
