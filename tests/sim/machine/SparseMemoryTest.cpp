// SparseMemory: plain storage, initially 0, across page boundaries.
#include "sim/machine/SparseMemory.h"

#include <gtest/gtest.h>

namespace tvx::sim {
namespace {

TEST(SparseMemory, StoresLittleEndianAcrossPagesAndForgetsOnReset) {
  SparseMemory memory;
  EXPECT_EQ(memory.memRead(0xFFFFFC, 8), 0u);
  // Straddles the page boundary at 0x1000.
  memory.memWrite(0xFFE, 4, 0xDDCCBBAA);
  EXPECT_EQ(memory.readByte(0xFFE), 0xAA);
  EXPECT_EQ(memory.readByte(0x1001), 0xDD);
  EXPECT_EQ(memory.memRead(0xFFF, 2), 0xCCBBu);
  memory.ioWrite(0x40, 2, 0x1234);
  EXPECT_EQ(memory.ioRead(0x40, 4), 0x1234u);
  memory.reset();
  EXPECT_EQ(memory.memRead(0xFFE, 4), 0u);
}

}  // namespace
}  // namespace tvx::sim
