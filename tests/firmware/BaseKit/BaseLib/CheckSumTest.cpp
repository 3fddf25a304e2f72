// Tests of the 8-bit sum and checksum.
#include <gtest/gtest.h>

#include <Library/BaseLib.h>

namespace {

// Checks that the checksum is the byte that brings a sum to 0 modulo 256: here 0x102 wraps to
// 0x02, and 0x02 + 0xFE is 0x100.
TEST(CheckSumTest, SumWrapsModulo256) {
  const UINT8 Bytes[] = {0x01, 0x02, 0xFF};
  EXPECT_EQ(CalculateSum8(Bytes, sizeof(Bytes)), 0x02);
  EXPECT_EQ(CalculateCheckSum8(Bytes, sizeof(Bytes)), 0xFE);
  EXPECT_EQ(CalculateSum8(Bytes, 0), 0);
  EXPECT_EQ(CalculateCheckSum8(Bytes, 0), 0) << "0x100 - 0 is 0 modulo 0x100";
}

TEST(CheckSumTest, ChecksumMakesTheWholeSumZero) {
  UINT8 Record[17];
  for (UINTN Index = 0; Index < 16; Index++) {
    Record[Index] = (UINT8)(Index * 37 + 11);
  }
  // Stored as the last byte, it completes the record to a zero sum.
  Record[16] = CalculateCheckSum8(Record, 16);
  EXPECT_EQ(CalculateSum8(Record, sizeof(Record)), 0);
  EXPECT_EQ(CalculateCheckSum8(Record, sizeof(Record)), 0);
}

}  // namespace
