// Tests of BitFieldRead32.
#include <gtest/gtest.h>

#include <Library/BaseLib.h>

namespace {

// Checks bit-field extraction with both end bits included, first on valid ranges and then on
// ranges that must give 0.
TEST(BitFieldTest, ReadsInclusiveRanges) {
  struct {
    UINT32 Operand;
    UINTN StartBit;
    UINTN EndBit;
    UINT32 Expected;
  } const Cases[] = {
      {0x12345678, 4, 11, 0x67},    {0x12345678, 0, 0, 0},           {0x12345679, 0, 0, 1},
      {0x80000000, 31, 31, 1},      {0x7FFFFFFF, 31, 31, 0},         {0xFFFFFFFF, 0, 31, 0xFFFFFFFF},
      {0xDEADBEEF, 16, 31, 0xDEAD}, {0xDEADBEEF, 1, 31, 0x6F56DF77}, {0xDEADBEEF, 0, 30, 0x5EADBEEF},
  };
  for (const auto& Case : Cases) {
    EXPECT_EQ(BitFieldRead32(Case.Operand, Case.StartBit, Case.EndBit), Case.Expected)
        << std::hex << Case.Operand << " bits " << std::dec << Case.StartBit << ".." << Case.EndBit;
  }
}

TEST(BitFieldTest, InvalidRangesReadAsZero) {
  // In turn: end before start, end past bit 31, both past it.
  EXPECT_EQ(BitFieldRead32(0xFFFFFFFF, 5, 4), 0U);
  EXPECT_EQ(BitFieldRead32(0xFFFFFFFF, 0, 32), 0U);
  EXPECT_EQ(BitFieldRead32(0xFFFFFFFF, 32, 40), 0U);
}

}  // namespace
