// The ASIC's reset causes behind function 0's register window: the latched
// reset-cause word that writes can only clear, its copy register, and the
// reset-status byte that the window shares with function 0's I/O block.
#include "sim/devices/Asic.h"

#include <gtest/gtest.h>

#include <vector>

namespace tvx::sim {
namespace {

class AsicResetCauseTest : public ::testing::Test {
 protected:
  AsicResetCauseTest() {
    AsicLayout layout = defaultAsicLayout();
    layout.resetSequence = 0x01;
    layout.southBridgeWarmReset = true;
    layout.resetCause = 0x020A;  // warm, an ASR timeout in bits 3 and 9
    asic = std::make_unique<Asic>(layout, nvram, clock);
  }
  // Window offset `reg` of function 0 (configuration offset 0x800 + reg).
  uint32_t read(uint16_t reg, unsigned size) { return asic->function(0)->configRead(0x800 + reg, size); }
  void write(uint16_t reg, unsigned size, uint32_t value) { asic->function(0)->configWrite(0x800 + reg, size, value); }

  Machine clock;
  Nvram nvram{std::vector<uint8_t>(kNvramSize, 0x00)};
  std::unique_ptr<Asic> asic;
};

TEST_F(AsicResetCauseTest, TheCauseIsLatchedAtPowerOnAndWritesOnlyClearIt) {
  EXPECT_EQ(read(0x74, 2), 0x020Au);
  EXPECT_EQ(read(0x76, 2), 0x0000u) << "the copy register starts empty";

  write(0x74, 2, 0xFFFF);
  EXPECT_EQ(read(0x74, 2), 0x020Au) << "ones keep the bits; nothing is set";
  write(0x74, 2, 0xFFF7);
  EXPECT_EQ(read(0x74, 2), 0x0202u) << "a zero clears its bit";
  write(0x75, 1, 0x00);
  EXPECT_EQ(read(0x74, 2), 0x0002u) << "a byte write clears only its byte";
  write(0x74, 2, 0x0000);
  EXPECT_EQ(read(0x74, 2), 0x0000u);
  EXPECT_EQ(asic->resetCause().cause(), 0u);
}

TEST_F(AsicResetCauseTest, TheCopyRegisterHoldsWhatIsWritten) {
  write(0x76, 2, 0x020A);
  EXPECT_EQ(read(0x76, 2), 0x020Au);
  write(0x77, 1, 0x80);
  EXPECT_EQ(read(0x76, 2), 0x800Au);
  EXPECT_EQ(asic->resetCause().copy(), 0x800Au);
  EXPECT_EQ(read(0x74, 2), 0x020Au) << "the cause is a register of its own";
}

TEST_F(AsicResetCauseTest, RegisterSeventyThreeIsTheIoBlocksResetStatusByte) {
  EXPECT_EQ(read(0x73, 1), 0x81u) << "the south bridge's warm reset beside the reset-sequence nibble";
  EXPECT_EQ(asic->fn0Io().readByte(0x73), 0x81u);
  asic->fn0Io().writeByte(0x73, 0x02);
  EXPECT_EQ(read(0x73, 1), 0x02u);
  write(0x73, 1, 0x83);
  EXPECT_EQ(asic->fn0Io().readByte(0x73), 0x83u);
  EXPECT_EQ(read(0x72, 1), 0x00u) << "its neighbour is plain storage";
}

TEST_F(AsicResetCauseTest, AResetLatchesThePowerOnCauseAgainAndEmptiesTheCopy) {
  write(0x74, 2, 0);
  write(0x76, 2, 0x1234);
  asic->fn0Io().writeByte(0x73, 0x00);
  asic->reset();
  EXPECT_EQ(read(0x74, 2), 0x020Au);
  EXPECT_EQ(read(0x76, 2), 0x0000u);
  EXPECT_EQ(read(0x73, 1), 0x81u);
}

}  // namespace
}  // namespace tvx::sim
