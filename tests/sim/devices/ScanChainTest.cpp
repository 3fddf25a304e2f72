// ScanChain: the sequence register read a byte at a time, its restart, and
// the chain's readiness after power-on.
#include "sim/devices/ScanChain.h"

#include <gtest/gtest.h>

namespace tvx::sim {
namespace {

TEST(ScanChainTest, AReadOfTheDataByteTakesTheNextEntryAndTheIndexByteShowsIt) {
  Machine clock;
  ScanChain chain{ScanChainLayout{{0x11, 0x22}, 0}, clock};
  EXPECT_EQ(chain.readByte(1), 0xFF) << "nothing latched yet";
  EXPECT_EQ(chain.position(), 0u);

  // Reading byte 0 returns an entry and latches its index for byte 1, so the index seen is that of
  // the entry just taken, not of the next one.
  EXPECT_EQ(chain.readByte(0), 0x11);
  EXPECT_EQ(chain.readByte(1), 0x00);
  EXPECT_EQ(chain.readByte(1), 0x00) << "reading the index again does not advance";
  EXPECT_EQ(chain.readByte(0), 0x22);
  EXPECT_EQ(chain.readByte(1), 0x01);
  EXPECT_EQ(chain.readByte(0), 0xFF) << "past the chain";
  EXPECT_EQ(chain.readByte(1), 0xFF);

  // A write to the data byte restarts the sequence, even after it has run past the end.
  chain.writeByte(0, 0x00);
  EXPECT_EQ(chain.position(), 0u);
  EXPECT_EQ(chain.readByte(0), 0x11);
}

TEST(ScanChainTest, UntilTheChainIsShiftedInItPresentsNothing) {
  Machine clock;
  ScanChain chain{ScanChainLayout{{0x5A}, 700}, clock};
  EXPECT_EQ(chain.readByte(0), 0xFF);
  EXPECT_EQ(chain.readByte(1), 0xFF);
  // One microsecond short of the 700 in the layout; the single step below reaches it exactly.
  clock.advanceMicroseconds(699);
  EXPECT_EQ(chain.readByte(0), 0xFF);
  // Reads made too early consume no entry, so the first read once ready still gets 0x5A at index
  // 0.
  EXPECT_EQ(chain.position(), 0u);
  clock.advanceMicroseconds(1);
  EXPECT_EQ(chain.readByte(0), 0x5A);
  EXPECT_EQ(chain.readByte(1), 0x00);
}

}  // namespace
}  // namespace tvx::sim
