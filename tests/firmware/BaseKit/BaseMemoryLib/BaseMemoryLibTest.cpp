// Tests of BaseMemoryLib: overlapping copies, fills, comparisons, the byte
// scan and GUIDs. The routines move words where the buffers line up, so
// each is also checked against a plain byte-wise model at every offset within
// a word, for lengths below, at and well past a few words.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <string>

#include <Library/BaseMemoryLib.h>

namespace {

TEST(CopyMemTest, OverlappingCopiesWorkInBothDirections) {
  struct {
    size_t Destination;
    size_t Source;
    size_t Length;
    const char* Expected;
  } const Cases[] = {
      {2, 0, 6, "0101234589"},                                                    // destination above the source
      {0, 2, 6, "2345676789"},                                                    // destination below the source
      {1, 0, 9, "0012345678"}, {0, 1, 9, "1234567899"}, {3, 3, 4, "0123456789"},  // onto itself
      {0, 5, 5, "5678956789"},                                                    // touching, not overlapping
      {4, 2, 0, "0123456789"},                                                    // nothing to copy
  };
  for (const auto& Case : Cases) {
    std::string Buffer = "0123456789";
    VOID* Result = CopyMem(&Buffer[Case.Destination], &Buffer[Case.Source], Case.Length);
    EXPECT_EQ(Result, &Buffer[Case.Destination]);
    EXPECT_EQ(Buffer, Case.Expected) << Case.Source << " -> " << Case.Destination << " x " << Case.Length;
  }
}

TEST(SetMemTest, FillsExactlyTheRange) {
  UINT8 Buffer[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(SetMem(Buffer + 2, 4, 0xA5), Buffer + 2);
  const UINT8 AfterSet[8] = {1, 2, 0xA5, 0xA5, 0xA5, 0xA5, 7, 8};
  EXPECT_EQ(CompareMem(Buffer, AfterSet, sizeof(Buffer)), 0);
  EXPECT_EQ(ZeroMem(Buffer + 1, 3), Buffer + 1);
  const UINT8 AfterZero[8] = {1, 0, 0, 0, 0xA5, 0xA5, 7, 8};
  EXPECT_EQ(CompareMem(Buffer, AfterZero, sizeof(Buffer)), 0);
}

TEST(CompareMemTest, SignFollowsTheFirstDifferingByte) {
  const UINT8 Base[] = {1, 2, 3, 0x80};
  const UINT8 Larger[] = {1, 5, 0, 0x00};
  const UINT8 SmallLast[] = {1, 2, 3, 0x01};
  EXPECT_EQ(CompareMem(Base, Base, sizeof(Base)), 0);
  EXPECT_EQ(CompareMem(Base, Larger, sizeof(Base)), 2 - 5) << "the first difference decides, not later ones";
  EXPECT_EQ(CompareMem(Larger, Base, sizeof(Base)), 5 - 2);
  EXPECT_EQ(CompareMem(Base, SmallLast, sizeof(Base)), 0x80 - 0x01) << "bytes compare unsigned";
  EXPECT_EQ(CompareMem(Base, SmallLast, 3), 0);
  EXPECT_EQ(CompareMem(Base, Larger, 0), 0);
}

// Bytes 0..kArena - 1 of an arena aligned to 16, filled with a pattern no
// two neighbours of which are equal.
constexpr size_t kArena = 96;
constexpr size_t kMaxLength = 48;
struct alignas(16) Arena {
  std::array<UINT8, kArena> bytes;
  Arena() {
    for (size_t i = 0; i < kArena; ++i) bytes[i] = static_cast<UINT8>(i * 7 + 1);
  }
};

TEST(CopyMemTest, EveryOffsetLengthAndOverlapMatchesAByteCopy) {
  for (size_t destination = 0; destination < 16; ++destination) {
    for (size_t source = 0; source < 16; ++source) {
      for (size_t length = 0; length <= kMaxLength; ++length) {
        Arena actual;
        Arena expected;
        std::memmove(&expected.bytes[destination + 8], &expected.bytes[source + 8], length);
        CopyMem(&actual.bytes[destination + 8], &actual.bytes[source + 8], length);
        ASSERT_EQ(actual.bytes, expected.bytes) << source << " -> " << destination << " x " << length;
        Arena separate;
        Arena target;
        Arena model = target;
        std::memcpy(&model.bytes[destination], &separate.bytes[source + 32], length);
        CopyMem(&target.bytes[destination], &separate.bytes[source + 32], length);
        ASSERT_EQ(target.bytes, model.bytes)
            << "separate buffers " << source << " -> " << destination << " x " << length;
      }
    }
  }
}

TEST(SetMemTest, EveryOffsetAndLengthFillsExactlyItsRange) {
  for (UINT8 value : {UINT8{0x00}, UINT8{0x5A}, UINT8{0xFF}}) {
    for (size_t offset = 0; offset < 16; ++offset) {
      for (size_t length = 0; length <= kMaxLength; ++length) {
        Arena actual;
        Arena expected;
        std::fill_n(&expected.bytes[offset + 8], length, value);
        EXPECT_EQ(SetMem(&actual.bytes[offset + 8], length, value), &actual.bytes[offset + 8]);
        ASSERT_EQ(actual.bytes, expected.bytes) << int(value) << " at " << offset << " x " << length;
      }
    }
  }
}

// The byte-wise definition: the first differing byte decides.
INTN modelCompare(const UINT8* first, const UINT8* second, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (first[i] != second[i]) return INTN{first[i]} - INTN{second[i]};
  }
  return 0;
}

TEST(CompareMemTest, EveryOffsetLengthAndFirstDifferenceMatchesAByteCompare) {
  for (size_t first = 0; first < 16; ++first) {
    for (size_t second = 0; second < 16; ++second) {
      for (size_t length = 0; length <= 24; ++length) {
        // No difference, then a difference at each position, then two.
        for (size_t differ = 0; differ <= length; ++differ) {
          Arena a;
          Arena b;
          std::memcpy(&b.bytes[second + 32], &a.bytes[first], length);
          if (differ < length) b.bytes[second + 32 + differ] ^= 0x81;
          if (differ + 3 < length) a.bytes[first + differ + 3] ^= 0x40;
          const INTN expected = modelCompare(&a.bytes[first], &b.bytes[second + 32], length);
          ASSERT_EQ(CompareMem(&a.bytes[first], &b.bytes[second + 32], length), expected)
              << first << " vs " << second << " x " << length << " differing at " << differ;
        }
      }
    }
  }
}

TEST(ScanMem8Test, FindsTheFirstOccurrenceAtEveryOffsetOrNothing) {
  // Values whose bytes test the word scan's borrow handling: 0x00, 0x01,
  // 0x80 and 0xFF, beside neighbours that differ from them by one bit.
  std::mt19937 random(7);
  for (UINT8 value : {UINT8{0x00}, UINT8{0x01}, UINT8{0x24}, UINT8{0x7F}, UINT8{0x80}, UINT8{0xFF}}) {
    for (size_t offset = 0; offset < 16; ++offset) {
      for (size_t length = 0; length <= kMaxLength; ++length) {
        Arena arena;
        for (UINT8& byte : arena.bytes) {
          do byte = static_cast<UINT8>(random() % 4 == 0 ? value ^ (1u << (random() % 8)) : random());
          while (byte == value);
        }
        const UINT8* start = &arena.bytes[offset];
        EXPECT_EQ(ScanMem8(start, length, value), nullptr) << int(value) << " at " << offset << " x " << length;
        for (size_t at = 0; at < length; ++at) {
          Arena placed = arena;
          placed.bytes[offset + at] = value;
          if (at + 2 < length) placed.bytes[offset + at + 2] = value;  // a later one never wins
          ASSERT_EQ(ScanMem8(&placed.bytes[offset], length, value), &placed.bytes[offset + at])
              << int(value) << " at " << offset << " x " << length << " placed at " << at;
        }
        // One just past the end is not found.
        if (offset + length < kArena) {
          Arena past = arena;
          past.bytes[offset + length] = value;
          EXPECT_EQ(ScanMem8(&past.bytes[offset], length, value), nullptr);
        }
      }
    }
  }
}

TEST(GuidTest, CompareAndCopy) {
  const GUID First = {0x12345678, 0x9ABC, 0xDEF0, {0, 1, 2, 3, 4, 5, 6, 7}};
  GUID Other = First;
  EXPECT_TRUE(CompareGuid(&First, &Other));
  Other.Data4[7] ^= 0x80;
  EXPECT_FALSE(CompareGuid(&First, &Other));
  Other = First;
  Other.Data1 ^= 1;
  EXPECT_FALSE(CompareGuid(&First, &Other));

  GUID Copy = {};
  EXPECT_EQ(CopyGuid(&Copy, &First), &Copy);
  EXPECT_TRUE(CompareGuid(&Copy, &First));
}

}  // namespace
