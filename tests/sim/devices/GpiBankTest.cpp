// GpiBank: input levels the host cannot change, enables, and the type and
// mode commands.
#include "sim/devices/GpiBank.h"

#include <gtest/gtest.h>

namespace tvx::sim {
namespace {

TEST(GpiBankTest, LevelsAreInputsAndEnablesAreRegisters) {
  GpiBank gpi{{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}};
  EXPECT_EQ(gpi.readByte(0x40), 0x01);
  EXPECT_EQ(gpi.readByte(0x43), 0x04);
  EXPECT_EQ(gpi.readByte(0x60), 0x05);
  EXPECT_EQ(gpi.readByte(0x63), 0x08);
  gpi.writeByte(0x40, 0xFF);
  EXPECT_EQ(gpi.readByte(0x40), 0x01) << "the board drives the levels";

  gpi.writeByte(0x44, 0x20);
  gpi.writeByte(0x67, 0x80);
  EXPECT_TRUE(gpi.enabled(5));
  EXPECT_TRUE(gpi.enabled(63));
  EXPECT_FALSE(gpi.enabled(4));
  EXPECT_EQ(gpi.readByte(0x67), 0x80);
  EXPECT_FALSE(GpiBank::owns(0x48)) << "0x48-0x4B are not the bank's";
  EXPECT_FALSE(GpiBank::owns(0x68));
}

TEST(GpiBankTest, ACommandSetsTheTypeOrModeOfTheInputItNames) {
  GpiBank gpi{{}};
  // 16-bit writes arrive low byte first: the input, then the value.
  gpi.writeByte(0x4C, 37);
  gpi.writeByte(0x4D, 6);
  gpi.writeByte(0x4E, 37);
  gpi.writeByte(0x4F, 2);
  EXPECT_EQ(gpi.type(37), 6);
  EXPECT_EQ(gpi.mode(37), 2);
  EXPECT_EQ(gpi.readByte(0x4C), 37);
  EXPECT_EQ(gpi.readByte(0x4D), 6);

  gpi.writeByte(0x4C, 70);  // no input 70
  gpi.writeByte(0x4D, 5);
  for (unsigned input = 0; input < GpiBank::kInputs; ++input) EXPECT_EQ(gpi.type(input), input == 37 ? 6 : 0);

  gpi.reset();
  EXPECT_EQ(gpi.type(37), 0);
  EXPECT_EQ(gpi.readByte(0x40), 0x00);
}

}  // namespace
}  // namespace tvx::sim
