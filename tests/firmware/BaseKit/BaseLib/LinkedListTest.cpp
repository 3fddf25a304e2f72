// Tests of the doubly linked lists of BaseLib: every change is checked by
// walking the list both ways, so a link left wrong in either direction shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <Library/BaseLib.h>

namespace {

struct ITEM {
  LIST_ENTRY Link;
  int Value;
};

ITEM* ItemOf(const LIST_ENTRY* Node) {
  return BASE_CR(Node, ITEM, Link);
}

class LinkedListTest : public ::testing::Test {
 protected:
  static constexpr int kItems = 5;

  void SetUp() override {
    InitializeListHead(&Head);
    for (int Index = 0; Index < kItems; Index++) {
      Items[Index].Value = Index;
    }
  }

  // Appends items 0..Count-1.
  void Fill(int Count) {
    for (int Index = 0; Index < Count; Index++) {
      InsertTailList(&Head, &Items[Index].Link);
    }
  }

  // The values in forward order. The backward walk must give the same
  // entries reversed and every BackLink must point at the entry before.
  std::vector<int> Order() {
    std::vector<int> Forward;
    const LIST_ENTRY* Previous = &Head;
    for (LIST_ENTRY* Node = GetFirstNode(&Head); !IsNull(&Head, Node); Node = GetNextNode(&Head, Node)) {
      EXPECT_EQ(Node->BackLink, Previous) << "at value " << ItemOf(Node)->Value;
      Forward.push_back(ItemOf(Node)->Value);
      if (Forward.size() > kItems) {
        ADD_FAILURE() << "the forward walk does not come back to the head";
        return Forward;
      }
      Previous = Node;
    }
    EXPECT_EQ(Head.BackLink, Previous);

    std::vector<int> Backward;
    for (LIST_ENTRY* Node = Head.BackLink; Node != &Head; Node = Node->BackLink) {
      Backward.push_back(ItemOf(Node)->Value);
      if (Backward.size() > kItems) {
        ADD_FAILURE() << "the backward walk does not come back to the head";
        break;
      }
    }
    std::reverse(Backward.begin(), Backward.end());
    EXPECT_EQ(Backward, Forward);
    return Forward;
  }

  LIST_ENTRY Head;
  ITEM Items[kItems];
};

TEST_F(LinkedListTest, EmptyListIsItsOwnHead) {
  EXPECT_TRUE(IsListEmpty(&Head));
  EXPECT_EQ(GetFirstNode(&Head), &Head);
  EXPECT_TRUE(IsNull(&Head, GetFirstNode(&Head)));
  EXPECT_FALSE(IsNodeAtEnd(&Head, &Head));
  EXPECT_EQ(Order(), std::vector<int>());
}

TEST_F(LinkedListTest, InsertAtHeadAndTail) {
  EXPECT_EQ(InsertTailList(&Head, &Items[1].Link), &Head);
  EXPECT_EQ(InsertTailList(&Head, &Items[2].Link), &Head);
  EXPECT_EQ(InsertHeadList(&Head, &Items[0].Link), &Head);
  EXPECT_EQ(Order(), (std::vector<int>{0, 1, 2}));
  EXPECT_FALSE(IsListEmpty(&Head));
  EXPECT_EQ(GetFirstNode(&Head), &Items[0].Link);
}

TEST_F(LinkedListTest, EndAndNullTests) {
  InsertTailList(&Head, &Items[0].Link);
  EXPECT_TRUE(IsNodeAtEnd(&Head, &Items[0].Link)) << "the only entry is also the last";
  InsertTailList(&Head, &Items[1].Link);
  EXPECT_FALSE(IsNodeAtEnd(&Head, &Items[0].Link));
  EXPECT_TRUE(IsNodeAtEnd(&Head, &Items[1].Link));
  EXPECT_FALSE(IsNodeAtEnd(&Head, &Head));
  EXPECT_FALSE(IsNull(&Head, &Items[1].Link));
  EXPECT_TRUE(IsNull(&Head, GetNextNode(&Head, &Items[1].Link)));
}

TEST_F(LinkedListTest, RemoveReturnsTheFollowingEntry) {
  Fill(4);
  EXPECT_EQ(RemoveEntryList(&Items[1].Link), &Items[2].Link);
  EXPECT_EQ(Order(), (std::vector<int>{0, 2, 3}));
  EXPECT_EQ(RemoveEntryList(&Items[3].Link), &Head) << "the last entry is followed by the head";
  EXPECT_EQ(Order(), (std::vector<int>{0, 2}));
  RemoveEntryList(&Items[0].Link);
  RemoveEntryList(&Items[2].Link);
  EXPECT_TRUE(IsListEmpty(&Head));
  EXPECT_EQ(Head.BackLink, &Head);
}

TEST_F(LinkedListTest, SwapExchangesPlaces) {
  struct {
    int Count;
    int First;
    int Second;
    std::vector<int> Expected;
  } const Cases[] = {
      {5, 1, 2, {0, 2, 1, 3, 4}},                              // adjacent, in list order
      {5, 2, 1, {0, 2, 1, 3, 4}},                              // adjacent, reversed
      {5, 1, 3, {0, 3, 2, 1, 4}},                              // apart
      {5, 3, 1, {0, 3, 2, 1, 4}}, {5, 0, 4, {4, 1, 2, 3, 0}},  // first and last: both next to the head
      {5, 4, 0, {4, 1, 2, 3, 0}}, {5, 0, 1, {1, 0, 2, 3, 4}},
      {5, 4, 3, {0, 1, 2, 4, 3}}, {5, 2, 2, {0, 1, 2, 3, 4}},  // the same entry: nothing changes
      {2, 0, 1, {1, 0}},          {2, 1, 0, {1, 0}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(testing::Message() << Case.Count << " entries, swap " << Case.First << " and " << Case.Second);
    InitializeListHead(&Head);
    Fill(Case.Count);
    EXPECT_EQ(SwapListEntries(&Items[Case.First].Link, &Items[Case.Second].Link), &Items[Case.Second].Link);
    EXPECT_EQ(Order(), Case.Expected);
  }
}

// The module keeps a list ordered by size this way: insert at the head, then
// swap the new entry towards the tail while the entry after it is larger.
TEST_F(LinkedListTest, InsertThenSwapKeepsDescendingSizes) {
  const int Sizes[] = {0x100, 0x1000, 0x100};
  for (int Index = 0; Index < 3; Index++) {
    Items[Index].Value = Sizes[Index];
    LIST_ENTRY* Node = &Items[Index].Link;
    InsertHeadList(&Head, Node);
    while (!IsNodeAtEnd(&Head, Node) && ItemOf(GetNextNode(&Head, Node))->Value > ItemOf(Node)->Value) {
      SwapListEntries(Node, GetNextNode(&Head, Node));
    }
  }
  EXPECT_EQ(Order(), (std::vector<int>{0x1000, 0x100, 0x100}));
  // The later 0x100 went in at the head and stopped at the equal one.
  LIST_ENTRY* Second = GetNextNode(&Head, GetFirstNode(&Head));
  EXPECT_EQ(Second, &Items[2].Link);
  EXPECT_EQ(GetNextNode(&Head, Second), &Items[0].Link);
}

}  // namespace
