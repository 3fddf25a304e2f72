// AsicRegisterWindow: function 0's configuration register window, its page
// registers and the 32 paged NVRAM bytes, the region descriptor register it
// shares with function 0's I/O block, and plain storage elsewhere (the GPI
// bank and the scan chain it also carries have their own tests).
#include "sim/devices/AsicRegisterWindow.h"

#include <gtest/gtest.h>

#include <vector>

namespace tvx::sim {
namespace {

class AsicRegisterWindowTest : public ::testing::Test {
 protected:
  Machine clock;
  Nvram nvram{std::vector<uint8_t>(kNvramSize, 0x00)};
  GpiBank gpi{{}};
  ScanChain scanChain{ScanChainLayout{}, clock};
  AsicIoBlock fn0Io{0x5C411F9A, 0x100};
  AsicResetCause resetCause{0, fn0Io};
  RegionProtection protection{RegionProtectionLayout{}};
  AsicRegisterWindow window{nvram, gpi, resetCause, scanChain, protection};
};

TEST_F(AsicRegisterWindowTest, ThePageRegistersChooseWhichNvramBytesTheDataRegistersAre) {
  for (uint8_t k = 0; k < 32; ++k) nvram.write(0x123 * 32 + k, static_cast<uint8_t>(0x40 + k));
  window.writeByte(0xA6, 0x23);
  window.writeByte(0xA7, 0x01);
  EXPECT_EQ(window.page(), 0x0123u);
  EXPECT_EQ(window.readByte(0xA7), 0x01u);
  EXPECT_EQ(window.readByte(0x80), 0x40u);
  EXPECT_EQ(window.readByte(0x9F), 0x5Fu);
  window.writeByte(0x85, 0xEE);
  EXPECT_EQ(nvram.read(0x123 * 32 + 5), 0xEEu);
  EXPECT_EQ(window.readByte(0xA0), 0x00u) << "0xA0 is past the 32 data registers";

  window.setPage(0x6000);  // NVRAM byte 0xC0000: past the store
  EXPECT_EQ(window.readByte(0x80), 0xFFu);
  window.writeByte(0x80, 0x12);
  EXPECT_EQ(window.readByte(0x80), 0xFFu);
}

TEST_F(AsicRegisterWindowTest, ADoublewordAt0xACProgramsARegionDescriptorAndTheTopByteSelectsOne) {
  window.write(0xAC, 4, 0x62810140);  // the read-only region, 0x14000, one 16 KB granule, read-only
  EXPECT_EQ(protection.descriptor(2), 0x62810140u);
  EXPECT_FALSE(protection.writable(0x14000));
  EXPECT_EQ(window.read(0xAC, 4), 0x62810140u);

  window.write(0xAC, 4, 0x60000000);  // the hidden region's descriptor: nothing protected
  window.writeByte(0xAF, 0x62);       // select the read-only region again
  EXPECT_EQ(window.read(0xAC, 4), 0x62810140u);
  EXPECT_EQ(window.readByte(0xAE), 0x81u);

  window.write(0xAC, 2, 0x0000);  // a narrower write programs nothing
  window.write(0xAC, 4, 0x62010140);
  EXPECT_TRUE(protection.writable(0x14000)) << "the descriptor's place kept, its protection dropped";
}

TEST_F(AsicRegisterWindowTest, OtherRegistersAreStorageUntilReset) {
  window.writeByte(0x100, 0xCA);
  window.writeByte(0x7FF, 0xFE);
  EXPECT_EQ(window.readByte(0x100), 0xCAu);
  EXPECT_EQ(window.readByte(0x7FF), 0xFEu);
  EXPECT_EQ(window.readByte(0x800), 0xFFu) << "past the window";
  window.setPage(0x10);
  window.reset();
  EXPECT_EQ(window.readByte(0x100), 0x00u);
  EXPECT_EQ(window.page(), 0u);
}

}  // namespace
}  // namespace tvx::sim
