// Tests of the 64-bit division behind the IA32 runtime helpers, against the
// host compiler's own 64-bit arithmetic: the boundaries of the 32-bit fast
// path and of the long division, and pseudo-random operands of every width.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "BaseKit/CompilerRuntimeLib/Math64.h"

namespace {

constexpr uint64_t Max = std::numeric_limits<uint64_t>::max();
constexpr int64_t Min = std::numeric_limits<int64_t>::min();

// Operands whose bit lengths vary from 1 to 64, so that every shift of the
// long division and both sides of the 32-bit boundary come up.
template <typename Value>
std::vector<std::pair<Value, Value>> RandomOperands() {
  std::mt19937_64 Generator(20240611);
  std::vector<std::pair<Value, Value>> Pairs;
  for (int DividendBits = 1; DividendBits <= 64; DividendBits++) {
    for (int DivisorBits = 1; DivisorBits <= 64; DivisorBits++) {
      for (int Sample = 0; Sample < 4; Sample++) {
        uint64_t Dividend = Generator() >> (64 - DividendBits);
        uint64_t Divisor = Generator() >> (64 - DivisorBits);
        if (Divisor != 0) {
          Pairs.emplace_back(static_cast<Value>(Dividend), static_cast<Value>(Divisor));
        }
      }
    }
  }
  return Pairs;
}

void ExpectUnsigned(uint64_t Dividend, uint64_t Divisor) {
  UINT64 Remainder = 0xDEADBEEF;
  EXPECT_EQ(DivideU64x64(Dividend, Divisor, &Remainder), Dividend / Divisor) << Dividend << " / " << Divisor;
  EXPECT_EQ(Remainder, Dividend % Divisor) << Dividend << " % " << Divisor;
  EXPECT_EQ(DivideU64x64(Dividend, Divisor, nullptr), Dividend / Divisor) << "without a remainder";
}

void ExpectSigned(int64_t Dividend, int64_t Divisor) {
  INT64 Remainder = 0xDEADBEEF;
  EXPECT_EQ(DivideS64x64(Dividend, Divisor, &Remainder), Dividend / Divisor) << Dividend << " / " << Divisor;
  EXPECT_EQ(Remainder, Dividend % Divisor) << Dividend << " % " << Divisor;
  EXPECT_EQ(DivideS64x64(Dividend, Divisor, nullptr), Dividend / Divisor) << "without a remainder";
}

TEST(DivideU64x64Test, BoundariesMatchTheCompiler) {
  const std::pair<uint64_t, uint64_t> Cases[] = {
      {0, 1},
      {1, 1},
      {7, 2},
      {0xFFFFFFFF, 0xFFFFFFFF},   // the 32-bit path at its top
      {0xFFFFFFFF, 0x100000000},  // a 32-bit dividend, a wider divisor
      {0x100000000, 0xFFFFFFFF},  // the first dividend past 32 bits
      {0x100000000, 0x100000000},
      {0x100000001, 0x100000000},
      {Max, 1},  // the longest division: 64 steps
      {Max, 2},
      {Max, Max},
      {Max - 1, Max},  // a divisor just above the dividend
      {Max, Max - 1},
      {Max, 0x8000000000000000},  // the divisor's top bit set
      {0x8000000000000000, 3},
      {1000000ULL * 3579545ULL, 1000000},  // the timer's conversion
      {0x123456789ABCDEF0, 0x10},
      {0x123456789ABCDEF0, 0xFEDCBA98},
  };
  for (const auto& [Dividend, Divisor] : Cases) {
    ExpectUnsigned(Dividend, Divisor);
  }
}

TEST(DivideU64x64Test, RandomOperandsMatchTheCompiler) {
  for (const auto& [Dividend, Divisor] : RandomOperands<uint64_t>()) {
    ExpectUnsigned(Dividend, Divisor);
  }
}

TEST(DivideS64x64Test, SignsAndBoundariesMatchTheCompiler) {
  const std::pair<int64_t, int64_t> Cases[] = {
      // The quotient rounds toward zero, the remainder follows the dividend.
      {7, 2},
      {-7, 2},
      {7, -2},
      {-7, -2},
      {0, -5},
      {-1, 1},
      {-1, -1},
      {1, -1},
      {Min, 1},
      {Min, 2},
      {Min, Min},
      {Min + 1, Min},
      {Min, std::numeric_limits<int64_t>::max()},
      {std::numeric_limits<int64_t>::max(), -1},
      {-0x100000000LL, 0x100000000LL},
      {-0x123456789ABCDEF, 0x7FFFFFFF},
  };
  for (const auto& [Dividend, Divisor] : Cases) {
    ExpectSigned(Dividend, Divisor);
  }
}

TEST(DivideS64x64Test, RandomOperandsOfBothSignsMatchTheCompiler) {
  int Flip = 0;
  for (auto [Dividend, Divisor] : RandomOperands<int64_t>()) {
    // Walk all four sign combinations (negated in unsigned arithmetic, so
    // that the minimum value stays itself); skip the one overflowing
    // quotient, which C leaves undefined.
    if ((Flip & 1) != 0) {
      Dividend = static_cast<int64_t>(0 - static_cast<uint64_t>(Dividend));
    }
    if ((Flip & 2) != 0) {
      Divisor = static_cast<int64_t>(0 - static_cast<uint64_t>(Divisor));
    }
    Flip++;
    if (Dividend == Min && Divisor == -1) {
      continue;
    }
    ExpectSigned(Dividend, Divisor);
  }
}

// Where C leaves the result undefined, the helpers give a fixed answer
// instead of a divide fault, which would end the boot.
TEST(DivideTest, UndefinedCasesGiveTheDocumentedResults) {
  UINT64 UnsignedRemainder = 0;
  EXPECT_EQ(DivideU64x64(12345, 0, &UnsignedRemainder), Max);
  EXPECT_EQ(UnsignedRemainder, 12345u);
  EXPECT_EQ(DivideU64x64(Max, 0, &UnsignedRemainder), Max);
  EXPECT_EQ(UnsignedRemainder, Max);

  INT64 SignedRemainder = 0;
  EXPECT_EQ(DivideS64x64(-12345, 0, &SignedRemainder), -1);
  EXPECT_EQ(SignedRemainder, -12345);
  EXPECT_EQ(DivideS64x64(Min, -1, &SignedRemainder), Min) << "the quotient wraps";
  EXPECT_EQ(SignedRemainder, 0);
}

}  // namespace
