// Fn2NvramPpi and NvramDistributorPpi on an enumerated server: pattern
// fills, and spans that leave the NVRAM region.
#include "tests/firmware/support/ModuleTest.h"

#include <Init/TvxInitPeim/NvramServices.h>

namespace tvx::test {
namespace {

// Each test works on a server that has finished one boot; if SetUp's fatal assertion fails, the
// test body is skipped. Results are compared with the store behind server().nvram(), not only with
// what the PPIs hand back.
class NvramLinearTest : public ModuleTest {
 protected:
  void SetUp() override { ASSERT_EQ(boot().status, 0u); }

  std::vector<uint8_t> nvram(std::size_t offset, std::size_t size) {
    auto bytes = server().nvram();
    return {bytes.begin() + offset, bytes.begin() + offset + size};
  }

  // Counts only memory reads and writes from 0x92800000 up to, not including, 0x92900000. Other
  // accesses made during a call don't count, so a zero means that the window itself was left
  // alone.
  std::size_t windowAccesses(const AccessRecorder& recorder) {
    const uint64_t base = 0x92800000;  // function 2's BAR 5 on the default server
    return static_cast<std::size_t>(
        std::count_if(recorder.accesses.begin(), recorder.accesses.end(), [&](const sim::Access& a) {
          return (a.kind == sim::AccessKind::MemoryRead || a.kind == sim::AccessKind::MemoryWrite) &&
                 a.address >= base && a.address < base + 0x100000;
        }));
  }
};

TEST_F(NvramLinearTest, AOneBytePatternRepeatedFillsAnArea) {
  const UINT8 Pattern = 0x5A;
  EFI_STATUS Status = EFI_DEVICE_ERROR;
  // The arguments run offset, pattern size, repeat count, pattern: 1 byte times 0x100 covers
  // 0x3000 to 0x30FF.
  call([&] { Status = gTvxFn2NvramPpi.Fn2NvramWrite(&gTvxFn2NvramPpi, 0x3000, 1, 0x100, &Pattern); });
  EXPECT_EQ(Status, EFI_SUCCESS);
  EXPECT_EQ(nvram(0x3000, 0x100), std::vector<uint8_t>(0x100, 0x5A));
  // The first byte past the fill would turn 0x5A if one repeat too many were written.
  EXPECT_EQ(nvram(0x3100, 1), std::vector<uint8_t>{0x00});
}

TEST_F(NvramLinearTest, NoRepeatWritesNothing) {
  const UINT8 Pattern[] = {1, 2, 3};
  EFI_STATUS Status = EFI_DEVICE_ERROR;
  AccessRecorder accesses;
  observe(accesses);
  // The span is 3 * 0 = 0 bytes, which counts as success and not as an invalid parameter.
  call([&] { Status = gTvxFn2NvramPpi.Fn2NvramWrite(&gTvxFn2NvramPpi, 0x3000, sizeof(Pattern), 0, Pattern); });
  EXPECT_EQ(Status, EFI_SUCCESS);
  EXPECT_EQ(windowAccesses(accesses), 0u);
  EXPECT_EQ(nvram(0x3000, 3), std::vector<uint8_t>(3, 0));
}

TEST_F(NvramLinearTest, ReadsComeThroughTheWindow) {
  // 0xBFFFF is the last offset a one-byte read may use: it ends at 0xC0000, while the two-byte
  // read in the range table below is refused.
  server().nvram()[0xBFFFF] = 0x77;
  UINT8 Byte = 0;
  call([&] { ASSERT_EQ(gTvxFn2NvramPpi.Fn2NvramRead(&gTvxFn2NvramPpi, 0xBFFFF, 1, &Byte), EFI_SUCCESS); });
  EXPECT_EQ(Byte, 0x77);
}

struct OutOfRange {
  const char* name;
  UINT32 Offset;
  UINT32 Size;
  UINT32 Repeat;          // 0 for a read
  const char* assertion;  // null when the asserted sum wraps and passes
};

class NvramLinearRangeTest : public NvramLinearTest, public ::testing::WithParamInterface<OutOfRange> {};

TEST_P(NvramLinearRangeTest, IsRefusedWithoutTouchingTheWindow) {
  const OutOfRange& c = GetParam();
  AccessRecorder accesses;
  observe(accesses);
  // A write needs just one pattern in memory, however often it is repeated, so 0x10 bytes serve
  // the row with 0x10000000 repeats.
  std::vector<UINT8> Buffer(c.Size == 0xFFFFFFFF ? 16 : c.Size, 0xEE);
  // Starts as success, so the expected refusal has to come from the call.
  EFI_STATUS Status = EFI_SUCCESS;

  call([&] {
    Status = c.Repeat == 0 ? gTvxFn2NvramPpi.Fn2NvramRead(&gTvxFn2NvramPpi, c.Offset, c.Size, Buffer.data())
                           : gTvxFn2NvramPpi.Fn2NvramWrite(&gTvxFn2NvramPpi, c.Offset, c.Size, c.Repeat, Buffer.data());
  });

  EXPECT_EQ(Status, EFI_INVALID_PARAMETER);
  EXPECT_EQ(windowAccesses(accesses), 0u);
  if (c.assertion != nullptr) {
    EXPECT_TRUE(assertedWith(record(), c.assertion));
  }
}

// The read ends at 0xBFFFF + 2 = 0xC0001, one byte too far; the write at 0xBFF00 + 0x10 * 0x11 =
// 0xC0010. In 32 bits, 0xFFFFFFF0 + 0x20 wraps to 0x10, and 0x10 * 0x10000000 wraps to 0, which
// leaves a sum of 0x10.
INSTANTIATE_TEST_SUITE_P(
    Spans, NvramLinearRangeTest,
    ::testing::Values(OutOfRange{"ReadPastTheEnd", 0xBFFFF, 2, 0,
                                 "(Offset + Size) <= _gPcd_BinaryPatch_PcdBiosNvramRegionSize"},
                      OutOfRange{"WritePastTheEnd", 0xBFF00, 0x10, 0x11,
                                 "(Offset + (Size * Repeat)) <= _gPcd_BinaryPatch_PcdBiosNvramRegionSize"},
                      // 32-bit sums that wrap would pass the assertion; the span is still refused.
                      OutOfRange{"ReadWrapping", 0xFFFFFFF0, 0x20, 0, nullptr},
                      OutOfRange{"WriteRepeatWrapping", 0x10, 0x10, 0x10000000, nullptr}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(NvramLinearTest, TheDistributorForwardsToTheLinearWindow) {
  const UINT8 Written[] = {0xC0, 0xFF, 0xEE};
  UINT8 Read[3] = {};
  EFI_STATUS WriteStatus = EFI_DEVICE_ERROR;
  EFI_STATUS ReadStatus = EFI_DEVICE_ERROR;
  call([&] {
    WriteStatus = gTvxNvramDistributorPpi.ZtNvramWrite(&gTvxNvramDistributorPpi, 0x500, sizeof(Written), 1, Written);
    ReadStatus = gTvxNvramDistributorPpi.ZtNvramRead(&gTvxNvramDistributorPpi, 0x500, sizeof(Read), Read);
  });
  EXPECT_EQ(WriteStatus, EFI_SUCCESS);
  EXPECT_EQ(ReadStatus, EFI_SUCCESS);
  // Looking at the store directly catches a write and a read that agree with each other on a wrong
  // offset.
  EXPECT_EQ(nvram(0x500, 3), std::vector<uint8_t>(Written, Written + 3));
  EXPECT_EQ(std::vector<uint8_t>(Read, Read + 3), std::vector<uint8_t>(Written, Written + 3));
}

TEST_F(NvramLinearTest, TheDistributorsTraceIsVerbose) {
  server().nvram()[0x275] = 10;  // verbose messages pass
  UINT8 Byte = 0;
  call([&] { gTvxNvramDistributorPpi.ZtNvramRead(&gTvxNvramDistributorPpi, 0, 1, &Byte); });
  EXPECT_TRUE(logHas(record(), "ZtNvramRead PPI distributor"));
}

}  // namespace
}  // namespace tvx::test
