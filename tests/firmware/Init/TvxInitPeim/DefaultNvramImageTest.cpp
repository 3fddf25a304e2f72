// The "$NVH" image as the default configuration writes it: every entry byte
// by byte at its offset, and an image whose last entry runs past its flash
// area's end written only up to that end (the bytes after it are not the
// image's).
#include "tests/firmware/Init/TvxInitPeim/NvramCfgFixture.h"

namespace tvx::test {
namespace {

TEST_F(NvramCfgTest, AnNvramImageEndsWhereItsAreaEnds) {
  // The built-in area ends at 0xFF810000: two entries, the second of
  // which claims four bytes and has two before the end.
  constexpr uint32_t kImage = 0xFF810000 - 15;
  plantFlash(kImage, std::string_view("$NVH\x02\x00"
                                      "\x00\x02\x01\x11"
                                      "\x10\x02\x04\xAA\xBB",
                                      15));
  plantFlash(0xFF810000, std::string_view("\xCC\xDD"));
  start();
  call([] { ApplyNvramDefaults(fn2(), FALSE, FALSE); });
  EXPECT_EQ(nvram(0x200, 1), (std::vector<uint8_t>{0x11}));
  EXPECT_EQ(nvram(0x210, 4), (std::vector<uint8_t>{0xAA, 0xBB, 0x00, 0x00}));
}

}  // namespace
}  // namespace tvx::test
