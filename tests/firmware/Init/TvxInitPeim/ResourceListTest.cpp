// BAR discovery and the resource lists: sizes and flags from the read-back,
// the sorted insertion, assignment with alignment, and what pool exhaustion
// and null lists do.
#include "tests/firmware/support/ModuleTest.h"

#include <Init/TvxInitPeim/Enumerate.h>
#include <Library/BaseLib.h>

namespace tvx::test {
namespace {

// The BARs of a function on a bus nobody decodes: assignments write there
// harmlessly.
constexpr UINT32 kNowhere = 5u << 20;

// A copy of a resource node without its list link, so that whole lists compare by value. Base
// takes part in the comparison and stays 0 until an assignment has run.
struct Node {
  UINT32 BarAddress;
  UINT32 Size;
  UINT32 Base;
  UINT32 BarFlags;
  bool operator==(const Node&) const = default;
};

// Copies the list in link order, so a comparison with the result checks the order of the nodes as
// well as their contents. BASE_CR gets from the embedded Link back to the node that holds it.
std::vector<Node> nodes(LIST_ENTRY* List) {
  std::vector<Node> result;
  for (LIST_ENTRY* Link = GetFirstNode(List); !IsNull(List, Link); Link = GetNextNode(List, Link)) {
    TARVEX_RESOURCE_NODE* Entry = BASE_CR(Link, TARVEX_RESOURCE_NODE, Link);
    result.push_back({Entry->BarAddress, Entry->Size, Entry->Base, Entry->BarFlags});
  }
  return result;
}

// Bus 1, device 0: the bus starts at bit 20, the function at bit 12, and the low 12 bits are left
// for a register offset. Function 3 gives 0x103000, so its register 0x10 is 0x103010.
UINT32 functionAddress(UINT32 Function) {
  return (1u << 20) | (Function << 12);
}

class ResourceListTest : public ModuleTest {
 protected:
  // An empty list head points at itself. Without this, the first insertion or walk would follow
  // uninitialised links.
  ResourceListTest() { InitializeListHead(&List); }
  LIST_ENTRY List;
};

struct SizingCase {
  const char* name;
  uint8_t function;
  uint8_t bar;
  sim::BarLayout spec;
  UINT32 expectedSize;
  UINT32 expectedFlags;
};

class BarSizingTest : public ResourceListTest, public ::testing::WithParamInterface<SizingCase> {};

TEST_P(BarSizingTest, RecordsTheDecodedSizeAndFlags) {
  const SizingCase& c = GetParam();
  // With the function's other BARs and its ROM removed, the BAR under test is the only one that
  // can add a node. The scenario has to be complete before reachAsic() brings up the server it
  // describes.
  scenario.server.asic.functions[c.function].bars = {};
  scenario.server.asic.functions[c.function].romSize = 0;
  scenario.server.asic.functions[c.function].bars[c.bar] = c.spec;
  reachAsic();

  // Starts as a failure, so EFI_SUCCESS can only have come from the call.
  EFI_STATUS Status = EFI_DEVICE_ERROR;
  call([&] {
    UINT32 Function = functionAddress(c.function);
    Status = c.spec.kind == sim::BarLayout::Kind::Io ? BuildIoResourceList(Function, &List)
                                                     : BuildMmioResourceList(Function, &List);
  });

  EXPECT_EQ(Status, EFI_SUCCESS);
  // BAR registers are four bytes apart from 0x10: BAR 2 of function 3 is 0x103018.
  const std::vector<Node> expected = {
      {functionAddress(c.function) + 0x10 + 4u * c.bar, c.expectedSize, 0, c.expectedFlags}};
  EXPECT_EQ(nodes(&List), expected);
}

// The size is the distance from the read-back, without its flag bits, to the top of the decoded
// range: 0x10000 - 0xFF80 = 0x80 for the I/O BAR, 2^32 - 0xFFFFF000 = 0x1000 for the prefetchable
// one.
INSTANTIATE_TEST_SUITE_P(ReadBack, BarSizingTest,
                         ::testing::Values(
                             // An I/O BAR of 0x80 bytes, reading back 0x0000FF81 (16-bit decode).
                             SizingCase{"Io80", 3, 0, {sim::BarLayout::Kind::Io, 0x80, 0}, 0x80, 0x1},
                             // A memory BAR reading back 0xFFFFF008.
                             SizingCase{
                                 "Prefetchable4K", 3, 2, {sim::BarLayout::Kind::Memory, 0x1000, 0x8}, 0x1000, 0x8},
                             // Memory BARs below 128 bytes are recorded as 128 bytes; their flags
                             // keep the low address bits of the read-back 0xFFFFFFF0.
                             SizingCase{"Small", 3, 1, {sim::BarLayout::Kind::Memory, 0x10, 0}, 0x80, 0x70},
                             // Function 2's BAR 1 reads back 0xFFFFFF00 and is still given 4 KB.
                             SizingCase{"Fn2Bar1", 2, 1, {sim::BarLayout::Kind::Memory, 0x100, 0}, 0x1000, 0}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(ResourceListTest, OptionRomSizeComesFromItsReadBackAndNoRomAddsNothing) {
  scenario.server.asic.functions[3].romSize = 0x10000;
  scenario.server.asic.functions[5].romSize = 0;
  reachAsic();
  EFI_STATUS WithRom = EFI_DEVICE_ERROR;
  EFI_STATUS WithoutRom = EFI_DEVICE_ERROR;

  call([&] {
    // Both calls share one list, so the single node expected below also shows that function 5
    // added none.
    WithRom = BuildOpromResourceList(functionAddress(3), &List);
    WithoutRom = BuildOpromResourceList(functionAddress(5), &List);
  });

  EXPECT_EQ(WithRom, EFI_SUCCESS);
  EXPECT_EQ(WithoutRom, EFI_SUCCESS);
  const std::vector<Node> expected = {{functionAddress(3) + 0x30, 0x10000, 0, 0}};
  EXPECT_EQ(nodes(&List), expected);
  // Sizing left the decode enable clear.
  EXPECT_EQ(asicConfig(3, 0x30), 0xFFFF0000u);
}

// Larger sizes go first, and a node goes ahead of those of its own size: 0xC arrives last, passes
// 0xB and stops before 0xA.
TEST_F(ResourceListTest, EqualSizesKeepTheNewestFirst) {
  call([&] {
    InsertTarvexResourceNode(0xA, 0x100, 0, &List);
    InsertTarvexResourceNode(0xB, 0x1000, 0, &List);
    InsertTarvexResourceNode(0xC, 0x100, 0, &List);
  });
  const std::vector<Node> expected = {{0xB, 0x1000, 0, 0}, {0xC, 0x100, 0, 0}, {0xA, 0x100, 0, 0}};
  EXPECT_EQ(nodes(&List), expected);
}

TEST_F(ResourceListTest, IoAssignmentAlignsEachBarToItsSize) {
  UINT16 Next = 0;
  call([&] {
    InsertTarvexResourceNode(kNowhere + 0x10, 0x80, 1, &List);
    InsertTarvexResourceNode(kNowhere + 0x14, 0x20, 1, &List);
    // A failing ASSERT_EQ in here leaves only the lambda; the expectations after the call still
    // run.
    ASSERT_EQ(AssignTarvexIoResources(0x2000, &Next, &List), EFI_SUCCESS);
  });
  // 0x2000 is already a multiple of 0x80, so the first BAR ends at 0x2080. That is a multiple of
  // 0x20, so the second follows without a gap and ends at 0x20A0.
  EXPECT_EQ(Next, 0x20A0);
  const std::vector<Node> expected = {{kNowhere + 0x10, 0x80, 0x2000, 1}, {kNowhere + 0x14, 0x20, 0x2080, 1}};
  EXPECT_EQ(nodes(&List), expected);
}

TEST_F(ResourceListTest, AnUnsortedListIsAssignedInListOrder) {
  // Linked by hand, because InsertTarvexResourceNode would put the larger one first. The nodes
  // live on the stack, so the list must not be freed or used once the test body ends.
  TARVEX_RESOURCE_NODE Small = {{}, kNowhere + 0x10, 0x20, 0, 1};
  TARVEX_RESOURCE_NODE Large = {{}, kNowhere + 0x14, 0x80, 0, 1};
  InsertTailList(&List, &Small.Link);
  InsertTailList(&List, &Large.Link);
  UINT16 Next = 0;
  call([&] { ASSERT_EQ(AssignTarvexIoResources(0x2000, &Next, &List), EFI_SUCCESS); });
  EXPECT_EQ(Small.Base, 0x2000u);
  // The small BAR ends at 0x2020, and aligning to 0x80 skips ahead to 0x2080. Assignment does not
  // reorder the list to close that gap.
  EXPECT_EQ(Large.Base, 0x2080u);
  EXPECT_EQ(Next, 0x2100);
}

TEST_F(ResourceListTest, MemoryAssignmentWritesEachBar) {
  reachAsic();
  UINT32 Next = 0;
  call([&] {
    InsertTarvexResourceNode(functionAddress(3) + 0x10, 0x1000, 0, &List);
    ASSERT_EQ(AssignTarvexMmioResources(0x90000800, &Next, &List), EFI_SUCCESS);
  });
  // The base 0x90000800 is not a multiple of 0x1000, so the BAR moves up to 0x90001000, and the
  // next free address is 0x1000 past that.
  EXPECT_EQ(Next, 0x90002000u);
  EXPECT_EQ(asicConfig(3, 0x10), 0x90001000u);
}

TEST_F(ResourceListTest, EmptyAndNullListsLeaveNextAtTheBase) {
  UINT16 NextIo = 0;
  UINT32 NextMmio = 0;
  EFI_STATUS Empty = EFI_DEVICE_ERROR;
  // The null cases start as success and the empty one as failure, so that each expected status has
  // to come from its call.
  EFI_STATUS NullIo = EFI_SUCCESS;
  EFI_STATUS NullMmio = EFI_SUCCESS;
  call([&] {
    Empty = AssignTarvexIoResources(0x3000, &NextIo, &List);
    NullMmio = AssignTarvexMmioResources(0x90000000, &NextMmio, nullptr);
  });
  EXPECT_EQ(Empty, EFI_SUCCESS);
  EXPECT_EQ(NextIo, 0x3000);
  // A separate call, because it reuses NextIo: the value the empty list left there has to be
  // checked before this overwrites it.
  call([&] { NullIo = AssignTarvexIoResources(0x4000, &NextIo, nullptr); });
  EXPECT_EQ(NullIo, EFI_INVALID_PARAMETER);
  EXPECT_EQ(NextIo, 0x4000);
  EXPECT_EQ(NullMmio, EFI_INVALID_PARAMETER);
  EXPECT_EQ(NextMmio, 0x90000000u);
}

TEST_F(ResourceListTest, ExhaustedPoolStopsTheFunctionsRemainingBars) {
  // No pool at all, so the first node allocation fails.
  scenario.poolBudgetBytes = 0;
  reachAsic();
  ConfigRecorder configs;
  observe(configs);
  EFI_STATUS Status = EFI_SUCCESS;

  // Function 1 has memory BARs 0, 1 and 2; the first cannot be recorded.
  call([&] { Status = BuildMmioResourceList(functionAddress(1), &List); });

  EXPECT_EQ(Status, EFI_OUT_OF_RESOURCES);
  EXPECT_TRUE(IsListEmpty(&List));
  // The this-> is needed: a plain record() would name the variable being declared, not the
  // fixture's method.
  sim::BootRecord record = this->record();
  EXPECT_TRUE(logHas(record, "BuildMmioResourceList: InsertTarvexResourceNode(MemoryNode) Failed, Out of Resources"));
  EXPECT_TRUE(assertedWith(record, "!EFI_ERROR (Status)"));
  // Sizing a BAR writes to its register, so a write at 0x14 or 0x18 would mean that the loop went
  // on to BAR 1 or 2.
  for (const sim::PciConfigCycle& write : configs.writesTo(1, 0, 1)) {
    EXPECT_EQ(write.reg, 0x10) << "examined another BAR after the failure";
  }
}

TEST_F(ResourceListTest, FreeingEmptiesTheListAndRejectsNull) {
  EFI_STATUS Freed = EFI_DEVICE_ERROR;
  EFI_STATUS Null = EFI_SUCCESS;
  call([&] {
    InsertTarvexResourceNode(0xA, 0x100, 0, &List);
    InsertTarvexResourceNode(0xB, 0x200, 0, &List);
    Freed = FreeTarvexResourceList(&List);
    Null = FreeTarvexResourceList(nullptr);
  });
  EXPECT_EQ(Freed, EFI_SUCCESS);
  EXPECT_TRUE(IsListEmpty(&List));
  EXPECT_EQ(Null, EFI_INVALID_PARAMETER);
  // The assertion is recorded and the call still returns its status. The text shows NULL already
  // expanded by the preprocessor.
  EXPECT_TRUE(assertedWith(record(), "List != ((void *) 0)"));
}

}  // namespace
}  // namespace tvx::test
