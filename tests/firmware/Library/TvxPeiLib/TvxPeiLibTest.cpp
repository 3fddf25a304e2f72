// TarvexDecoding, NvSecLocked and FirstTimePei on an enumerated server.
#include "tests/firmware/support/ModuleTest.h"

#include "sim/common/GuidText.h"

#include <Library/TarvexResetSequenceLib.h>
#include <Library/TvxPeiLib.h>

namespace tvx::test {
namespace {

class TvxPeiLibTest : public ModuleTest {
 protected:
  // A fatal check, so no test body runs on a server that failed to boot.
  void SetUp() override { ASSERT_EQ(boot().status, 0u); }

  // Replaces a base address that the boot published, which makes the library look for the function
  // at another port while the ASIC stays where it is.
  void setAsicPcd(uint64_t token, uint16_t value) {
    session().pcds().define(*sim::parseGuid("51719025-0DC6-4AE7-A999-5D4E82901520"), token, sim::PcdType::Uint16,
                            value);
  }

  template <typename Result>
  Result ask(Result (*question)()) {
    Result answer{};
    call([&] { answer = question(); });
    return answer;
  }
};

TEST_F(TvxPeiLibTest, BothFunctionsAnswerAtThePublishedBases) {
  EXPECT_TRUE(ask(TarvexDecoding));
}

TEST_F(TvxPeiLibTest, AFunctionThatDoesNotAnswerIsNamed) {
  setAsicPcd(0x10000009, 0x3000);  // nothing decodes there
  EXPECT_FALSE(ask(TarvexDecoding));
  EXPECT_TRUE(logHas(record(), "TarvexDecoding: Tarvex FN2 is not decoding!"));

  // Something does answer here, so this case shows that the identifier is compared and not merely
  // that the port responds. Function 2's base is still the wrong one from above.
  setAsicPcd(0x10000008, 0x2100);  // function 2's base: the wrong identifier
  EXPECT_FALSE(ask(TarvexDecoding));
  EXPECT_TRUE(logHas(record(), "TarvexDecoding: Tarvex FN0 is not decoding!"));
}

TEST_F(TvxPeiLibTest, TheFreezeBitLocksTheProtectionSetUp) {
  EXPECT_FALSE(ask(NvSecLocked));
  // Bit 0 of register 0xDC is the freeze bit, set in the model after the boot.
  server().setFn0IoRegister(0xDC, 0x01);
  EXPECT_TRUE(ask(NvSecLocked));
}

TEST_F(TvxPeiLibTest, FirstTimePeiReadsTheResetSequenceNibbleEachTime) {
  // Only the low nibble counts: 0xF0 is still a first time, 0x0F is not. The register changes
  // between calls in one session, so an answer kept from an earlier call would fail.
  const std::pair<uint8_t, bool> cases[] = {{0x00, true}, {0x10, true}, {0xF0, true}, {0x01, false}, {0x0F, false}};
  for (const auto& [value, first] : cases) {
    server().setFn0IoRegister(0x73, value);
    EXPECT_EQ(ask(FirstTimePei) != FALSE, first) << "register 0x73 = " << int(value);
  }
}

}  // namespace
}  // namespace tvx::test
