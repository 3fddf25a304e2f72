// Tests of the BCD conversions.
#include <gtest/gtest.h>

#include <Library/BaseLib.h>

namespace {

// Checks the conversions on fixed values, then on the full two-digit range, where each nibble
// holds one decimal digit.
TEST(BcdTest, KnownValues) {
  EXPECT_EQ(DecimalToBcd8(0), 0x00);
  EXPECT_EQ(DecimalToBcd8(9), 0x09);
  EXPECT_EQ(DecimalToBcd8(10), 0x10);
  EXPECT_EQ(DecimalToBcd8(42), 0x42);
  EXPECT_EQ(DecimalToBcd8(99), 0x99);
  EXPECT_EQ(BcdToDecimal8(0x42), 42);
  EXPECT_EQ(BcdToDecimal8(0x59), 59);
  EXPECT_EQ(BcdToDecimal8(0x99), 99);
}

TEST(BcdTest, EveryValueRoundTrips) {
  for (UINT8 Value = 0; Value <= 99; Value++) {
    UINT8 Bcd = DecimalToBcd8(Value);
    // A round trip alone could pass with a nibble above 9, so both are checked.
    EXPECT_LE(Bcd & 0x0F, 9) << unsigned(Value);
    EXPECT_LE(Bcd >> 4, 9) << unsigned(Value);
    EXPECT_EQ(BcdToDecimal8(Bcd), Value);
  }
}

}  // namespace
