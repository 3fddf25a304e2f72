// SetEarlyPostErrors: one read and one write of its byte through the linear
// window (even when no bit is added), bits only ever added.
#include "tests/firmware/Init/TvxInitPeim/NvramCfgFixture.h"

#include <Init/TvxInitPeim/SequenceSteps.h>

namespace tvx::test {
namespace {

// Each row plants both early-POST-error bytes, calls SetEarlyPostErrors under an access recorder,
// and then checks the log, the bus accesses and the resulting bytes. The recorder is what tells a
// rewrite of an unchanged value from no write at all, since the memory looks the same after both.
struct PostErrorCase {
  const char* name;
  UINT8 offset;
  uint8_t before;
  UINT8 bits;
  uint8_t after;
};

void PrintTo(const PostErrorCase& c, std::ostream* out) {
  *out << c.name;
}

class EarlyPostErrorsTest : public NvramCfgTest, public ::testing::WithParamInterface<PostErrorCase> {};

TEST_P(EarlyPostErrorsTest, ReadsOrsAndWritesBackItsByte) {
  const PostErrorCase& c = GetParam();
  start();
  const uint8_t bytes[] = {0xA0, 0x0A};
  plant(0, bytes);
  // Replaces only the byte under test; its neighbour keeps the planted 0xA0 or 0x0A for the last
  // check.
  server().nvram()[c.offset] = c.before;
  AccessRecorder accesses;
  observe(accesses);

  const CallOutput output = run([&] { SetEarlyPostErrors(&gTvxFn2NvramPpi, c.offset, c.bits); });

  // The recorder is local to this test, so it is detached before it goes out of scope.
  session().machine().removeObserver(accesses);
  EXPECT_EQ(output.log, std::vector<std::string>{"SetEarlyPostErrors"});
  std::vector<std::pair<bool, uint32_t>> trace;  // (write, size) of the accesses at the byte
  const uint64_t byte = asicPcd(0x10000001) + c.offset;
  for (const sim::Access& access : accesses.accesses) {
    if (access.address == byte) trace.emplace_back(access.kind == sim::AccessKind::MemoryWrite, access.size);
  }
  // Demands one single-byte read followed by one single-byte write; a wider access starting at
  // this address would fail on its size.
  EXPECT_EQ(trace, (std::vector<std::pair<bool, uint32_t>>{{false, 1}, {true, 1}}));
  EXPECT_EQ(server().nvram()[c.offset], c.after);
  // With two bytes, 1 - offset picks the other one: offset 0 checks that byte 1 is still 0x0A.
  EXPECT_EQ(server().nvram()[1 - c.offset], bytes[1 - c.offset]) << "the other byte changed";
}

INSTANTIATE_TEST_SUITE_P(Bits, EarlyPostErrorsTest,
                         ::testing::Values(PostErrorCase{"ByteZeroGainsItsBits", 0, 0x10, 0x04, 0x14},
                                           PostErrorCase{"ByteOneKeepsItsOtherBits", 1, 0x40, 0x80, 0xC0},
                                           PostErrorCase{"SetBitsStaySet", 1, 0xFF, 0x40, 0xFF},
                                           PostErrorCase{"NoBitsRewritesTheByteUnchanged", 0, 0x5A, 0x00, 0x5A}),
                         CaseName());

}  // namespace
}  // namespace tvx::test
