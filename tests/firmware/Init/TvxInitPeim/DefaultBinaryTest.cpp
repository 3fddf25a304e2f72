// CheckDefaultBinary: both signatures anywhere in the searched length, the
// search's end, and which PCD carries the answer.
#include "tests/firmware/support/ModuleTest.h"

#include <cstring>

#include "sim/common/GuidText.h"

#include <Init/TvxInitPeim/SequenceSteps.h>

namespace tvx::test {
namespace {

constexpr uint32_t kDefaultBinary = 0xFFD40000;
constexpr uint32_t kUserDefaults = 0xFFDA0000;

struct Signature {
  uint32_t address;
  const char* text;  // four characters
};

struct ImageCase {
  const char* name;
  uint32_t image;
  std::vector<Signature> flash;
  bool valid;
};

// gtest prints a case by its name, not as bytes.
void PrintTo(const ImageCase& c, std::ostream* out) {
  *out << c.name;
}

class DefaultBinaryFixture : public ModuleTest {
 protected:
  DefaultBinaryFixture() { eraseDefaultImages(); }
  static EFI_GUID platformSpace() { return *sim::parseGuid("90F18F25-4C98-5851-A176-6F8D7E1B36AA"); }
  std::optional<uint64_t> platformPcd(uint64_t token) { return session().pcds().value(platformSpace(), token); }
  void setPlatformPcd(uint64_t token, bool value) {
    session().pcds().define(platformSpace(), token, sim::PcdType::Boolean, value ? 1 : 0);
  }
};

class DefaultBinaryTest : public DefaultBinaryFixture, public ::testing::WithParamInterface<ImageCase> {};

TEST_P(DefaultBinaryTest, PublishesWhetherBothSignaturesAreThere) {
  const ImageCase& c = GetParam();
  for (const Signature& signature : c.flash) {
    scenario.server.flash.write(signature.address - sim::kFlashBase, std::string_view(signature.text, 4));
  }
  const uint64_t token = c.image == kDefaultBinary ? 0xA000000E : 0xA0000010;
  const uint64_t other = c.image == kDefaultBinary ? 0xA0000010 : 0xA000000E;
  // Each PCD starts with the wrong answer, so an answer never written shows.
  setPlatformPcd(token, !c.valid);
  setPlatformPcd(other, true);

  call([&] { CheckDefaultBinary(c.image); });

  EXPECT_EQ(platformPcd(token), c.valid ? 1u : 0u);
  EXPECT_EQ(platformPcd(other), 1u) << "the other image's answer changed";
  EXPECT_TRUE(logHas(record(), "CheckDefaultBinary"));
}

INSTANTIATE_TEST_SUITE_P(
    Images, DefaultBinaryTest,
    ::testing::Values(
        ImageCase{"BothSignatures", kDefaultBinary, {{0xFFD40010, "$NVH"}, {0xFFD40200, "$EVS"}}, true},
        ImageCase{"EvImageWithoutNvramImage", kDefaultBinary, {{0xFFD40200, "$EVS"}}, false},
        ImageCase{"NvramImageWithoutEvImage", kDefaultBinary, {{0xFFD40010, "$NVH"}}, false},
        // The last position with four bytes left is searched; one that
        // begins three bytes before the end would need a byte past it.
        ImageCase{"SignatureEndingOnTheLastByte", kDefaultBinary, {{0xFFD40000, "$NVH"}, {0xFFD8FFFC, "$EVS"}}, true},
        ImageCase{"SignatureRunningPastTheEnd", kDefaultBinary, {{0xFFD40000, "$NVH"}, {0xFFD8FFFD, "$EVS"}}, false},
        ImageCase{"SignatureJustPastTheLength", kDefaultBinary, {{0xFFD40000, "$NVH"}, {0xFFD90000, "$EVS"}}, false},
        ImageCase{
            "UserDefaultsHaveTheirOwnLengthAndPcd", kUserDefaults, {{0xFFDA0001, "$NVH"}, {0xFFDAFFFC, "$EVS"}}, true},
        ImageCase{"UserDefaultsEndAtTheirLength", kUserDefaults, {{0xFFDA0001, "$NVH"}, {0xFFDB0000, "$EVS"}}, false}),
    CaseName());

TEST_F(DefaultBinaryFixture, AnAddressOutsideTheTableSetsNothing) {
  // Both signatures at an image address the module has no PCD for.
  scenario.server.flash.write(0xFFE00000 - sim::kFlashBase, std::string_view("$NVH$EVS", 8));
  setPlatformPcd(0xA000000E, false);
  setPlatformPcd(0xA0000010, false);
  call([] { CheckDefaultBinary(0xFFE00000); });
  call([] { CheckDefaultBinary(0xFFFFFFF0); });  // the area would pass the top of the address space
  EXPECT_EQ(platformPcd(0xA000000E), 0u);
  EXPECT_EQ(platformPcd(0xA0000010), 0u);
}

TEST_F(DefaultBinaryFixture, AFailedSetOfTheAnswerIsAsserted) {
  setPlatformPcd(0xA000000E, false);
  session().pcds().armSetFailure(platformSpace(), 0xA000000E, EFI_DEVICE_ERROR);
  call([] { CheckDefaultBinary(kDefaultBinary); });
  EXPECT_TRUE(logHas(record(), "ASSERT_EFI_ERROR (Status = Device Error)"));
  EXPECT_TRUE(assertedWith(record(), "!EFI_ERROR (Status)"));
}

TEST_F(DefaultBinaryFixture, TheEntryChecksTheDefaultBinaryAndTheUserDefaults) {
  scenario.server.flash.write(0xFFD40000 - sim::kFlashBase, std::string_view("$NVH", 4));
  scenario.server.flash.write(0xFFD60000 - sim::kFlashBase, std::string_view("$EVS", 4));
  scenario.server.flash.write(0xFFDA0001 - sim::kFlashBase, std::string_view("$NVH", 4));
  ASSERT_EQ(boot().status, 0u);
  EXPECT_EQ(platformPcd(0xA000000E), 1u);
  EXPECT_EQ(platformPcd(0xA0000010), 0u) << "the user-defined defaults lack an EV image";
  EXPECT_EQ(logCount(record(), "CheckDefaultBinary"), 2u);
}

}  // namespace
}  // namespace tvx::test
