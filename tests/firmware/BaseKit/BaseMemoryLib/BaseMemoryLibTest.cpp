// Tests of BaseMemoryLib: overlapping copies, fills, comparisons and GUIDs.
#include <gtest/gtest.h>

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
