// AsicIoBlock: the identifier mirror, plain registers with power-on values,
// the end of the block, and byte lanes of wide accesses.
#include "sim/devices/AsicIoBlock.h"

#include <gtest/gtest.h>

namespace tvx::sim {
namespace {

TEST(AsicIoBlock, TheIdentifierMirrorIsReadOnlyAndTheRestIsStorage) {
  AsicIoBlock block(0x5C411F9A, 0x100);
  EXPECT_EQ(block.ioRead(0, 4), 0x5C411F9Au);
  EXPECT_EQ(block.ioRead(2, 2), 0x5C41u);
  EXPECT_EQ(block.ioRead(1, 1), 0x1Fu);
  block.ioWrite(0, 4, 0);
  EXPECT_EQ(block.ioRead(0, 4), 0x5C411F9Au);

  block.ioWrite(0xFC, 4, 0xA1B2C3D4);
  EXPECT_EQ(block.ioRead(0xFC, 4), 0xA1B2C3D4u);
  EXPECT_EQ(block.readByte(0xFD), 0xC3u);
  EXPECT_EQ(block.readByte(0x100), 0xFFu) << "past the block";
  block.writeByte(0x100, 0);
  EXPECT_EQ(block.readByte(0x100), 0xFFu);
}

TEST(AsicIoBlock, ResetRestoresThePowerOnValues) {
  AsicIoBlock block(0x5C411F9A, 0x100);
  block.setPowerOnValue(AsicIoBlock::kResetSequence, 0x10);
  EXPECT_EQ(block.readByte(0x73), 0x10u) << "at once";
  block.writeByte(0x73, 0x03);
  block.writeByte(0x40, 0x77);
  EXPECT_EQ(block.readByte(0x73), 0x03u);
  block.reset();
  EXPECT_EQ(block.readByte(0x73), 0x10u);
  EXPECT_EQ(block.readByte(0x40), 0x00u);
  block.setPowerOnValue(0x100, 0x55);  // past the block: ignored
  EXPECT_EQ(block.readByte(0x100), 0xFFu);
}

}  // namespace
}  // namespace tvx::sim
