// AsicIoBlock: the identifier mirror, plain registers with power-on values,
// the end of the block, and byte lanes of wide accesses.
#include "sim/devices/AsicIoBlock.h"

#include <gtest/gtest.h>

#include <vector>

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

// A claimed register that logs what reaches it.
class Claimed : public IoDevice {
 public:
  explicit Claimed(uint8_t tag) : tag_(tag) {}
  uint32_t ioRead(uint16_t offset, unsigned size) override {
    reached.push_back({offset, size});
    return tag_;
  }
  void ioWrite(uint16_t offset, unsigned size, uint32_t) override { reached.push_back({offset, size}); }
  struct Reach {
    uint16_t offset;
    unsigned size;
    bool operator==(const Reach&) const = default;
  };
  std::vector<Reach> reached;

 private:
  uint8_t tag_;
};

// A byte goes to the first claim that holds it; an access that lies wholly
// inside a claim reaches it whole; any other is split into bytes, each to
// its own owner.
TEST(AsicIoBlock, ClaimsTakeTheirBytesInTheOrderClaimed) {
  AsicIoBlock block(0x5C411F9A, 0x100);
  Claimed first(0x11), second(0x22);
  block.claim(0xAC, 0xAF, first);
  block.claim(0xAE, 0xB1, second);  // 0xAE-0xAF stay the first's
  block.writeByte(0xB2, 0x33);
  EXPECT_EQ(block.ioRead(0xAE, 1), 0x11u);
  EXPECT_EQ(block.ioRead(0xB0, 1), 0x22u);
  EXPECT_EQ(block.ioRead(0xAC, 4), 0x11u) << "whole inside the first";
  EXPECT_EQ(block.ioRead(0xAE, 4), 0x22u) << "whole inside the second";
  EXPECT_EQ(block.ioRead(0xB0, 4), 0x00332222u) << "split: two claimed bytes, a plain one, one past the claims";
  block.ioWrite(0xAF, 1, 0);
  block.ioWrite(0xB1, 2, 0x4444);
  using Reach = Claimed::Reach;
  EXPECT_EQ(first.reached, (std::vector<Reach>{{0xAE, 1}, {0xAC, 4}, {0xAF, 1}}));
  EXPECT_EQ(second.reached, (std::vector<Reach>{{0xB0, 1}, {0xAE, 4}, {0xB0, 1}, {0xB1, 1}, {0xB1, 1}}));
  EXPECT_EQ(block.readByte(0xB2), 0x44u);
}

}  // namespace
}  // namespace tvx::sim
