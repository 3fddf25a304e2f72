// FindFlashSignature on the simulated flash: what it finds where the first
// byte recurs, where a match straddles two blocks and at the area's ends,
// and the flash reads it makes to get there, which are block copies of 0x100
// positions (and the three bytes the last one needs) up to the block that
// holds the match.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "tests/firmware/support/ModuleTest.h"

// Firmware headers last: they define IN, OUT and friends.
#include <Library/ZtEvUtilLib.h>

namespace tvx::test {
namespace {

constexpr uint64_t kArea = 0xFF900000;
constexpr UINT32 kEvs = 0x53564524;  // "$EVS"

struct SignatureSearch {
  std::string name;
  uint64_t length;                                       // of the searched area
  std::vector<std::pair<uint64_t, std::string>> placed;  // offset into the area, bytes
  bool found;
  uint64_t foundAt;  // offset of the match
};

// The block reads the search makes: (address, length) from the area's start
// up to the block holding `stop` (or every block when nothing is found).
std::vector<std::pair<uint64_t, uint64_t>> expectedReads(uint64_t length, bool found, uint64_t stop) {
  std::vector<std::pair<uint64_t, uint64_t>> reads;
  const uint64_t positions = length - 3;
  for (uint64_t start = 0; start < positions; start += 0x100) {
    reads.emplace_back(kArea + start, std::min<uint64_t>(0x100, positions - start) + 3);
    if (found && stop < start + 0x100) break;
  }
  return reads;
}

class FlashSignatureTest : public ModuleTest, public ::testing::WithParamInterface<SignatureSearch> {};

TEST_P(FlashSignatureTest, FindsTheFirstWholeMatchWithTheSameBlockReads) {
  const SignatureSearch& search = GetParam();
  sim::PagedImage& flash = scenario.server.flash;
  std::fill(flash.begin() + static_cast<std::ptrdiff_t>(kArea - sim::kFlashBase),
            flash.begin() + static_cast<std::ptrdiff_t>(kArea - sim::kFlashBase + search.length + 0x10), 0xFF);
  for (const auto& [offset, bytes] : search.placed) {
    std::copy(bytes.begin(), bytes.end(),
              flash.begin() + static_cast<std::ptrdiff_t>(kArea - sim::kFlashBase + offset));
  }
  AccessRecorder accesses;
  observe(accesses);

  BOOLEAN found = FALSE;
  UINTN at = 0;
  call([&] { found = FindFlashSignature(kArea, search.length, kEvs, &at); });

  EXPECT_EQ(found != FALSE, search.found);
  if (search.found) {
    EXPECT_EQ(at, kArea + search.foundAt);
  }
  std::vector<std::pair<uint64_t, uint64_t>> reads;
  for (const sim::Access& access : accesses.accesses) {
    EXPECT_TRUE(access.block && access.kind == sim::AccessKind::MemoryRead) << "only block reads of the flash";
    reads.emplace_back(access.address, access.size);
  }
  EXPECT_EQ(reads, expectedReads(search.length, search.found, search.foundAt));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FlashSignatureTest,
    ::testing::Values(SignatureSearch{"AtTheStart", 0x1000, {{0, "$EVS"}}, true, 0},
                      SignatureSearch{"FirstByteRecursBeforeTheMatch", 0x1000, {{0x10, "$$E$EV$EVS"}}, true, 0x16},
                      SignatureSearch{
                          "PrefixesOnlyAreNotMatches", 0x1000, {{0x20, "$EV"}, {0x40, "$E"}, {0x60, "$"}}, false, 0},
                      SignatureSearch{"StraddlingTwoBlocks", 0x1000, {{0xFE, "$EVS"}}, true, 0xFE},
                      SignatureSearch{"FirstOfTwo", 0x1000, {{0x305, "$EVS"}, {0x207, "$EVS"}}, true, 0x207},
                      SignatureSearch{"InTheLastFourBytes", 0x1001, {{0xFFD, "$EVS"}}, true, 0xFFD},
                      SignatureSearch{"RunningPastTheArea", 0x1001, {{0xFFE, "$EVS"}}, false, 0},
                      SignatureSearch{"AWordAlignedMatchAfterManyWords", 0x800, {{0x4F8, "$EVS"}}, true, 0x4F8},
                      SignatureSearch{"AnAreaOfExactlyFourBytes", 4, {{0, "$EVS"}}, true, 0}),
    CaseName{});

using ShortFlashAreaTest = ModuleTest;

TEST_F(ShortFlashAreaTest, AnAreaOfFewerThanFourBytesIsNeverRead) {
  AccessRecorder accesses;
  observe(accesses);
  BOOLEAN found = TRUE;
  UINTN at = 0;
  call([&] { found = FindFlashSignature(kArea, 3, kEvs, &at); });
  EXPECT_FALSE(found);
  EXPECT_TRUE(accesses.accesses.empty());
}

}  // namespace
}  // namespace tvx::test
