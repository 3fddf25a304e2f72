// Default images in flash: where the search finds a signature in each area
// and where it stops, and reads that end with the image's area.
#include "tests/firmware/Init/TvxInitPeim/NvramCfgFixture.h"

namespace tvx::test {
namespace {

struct Placed {
  uint32_t address;
  std::string_view bytes;
};

struct FindCase {
  const char* name;
  DEFAULT_IMAGE_AREA area;
  std::vector<Placed> flash;
  bool found;
  uint32_t address = 0;  // of the image, just past the signature
  uint32_t remaining = 0;
};

void PrintTo(const FindCase& c, std::ostream* out) {
  *out << c.name;
}

class FindDefaultImageTest : public NvramCfgTest, public ::testing::WithParamInterface<FindCase> {};

TEST_P(FindDefaultImageTest, FindsTheFirstWholeSignatureInTheArea) {
  const FindCase& c = GetParam();
  for (const Placed& placed : c.flash) {
    plantFlash(placed.address, std::span(reinterpret_cast<const uint8_t*>(placed.bytes.data()), placed.bytes.size()));
  }
  DEFAULT_IMAGE Image = {0x12345678, 0x9ABC};
  BOOLEAN Found = FALSE;
  call([&] { Found = FindDefaultImage(&c.area, DEFAULT_IMAGE_ASSET_TAG_SIGNATURE, &Image); });
  ASSERT_EQ(Found != FALSE, c.found);
  if (c.found) {
    EXPECT_EQ(Image.Address, c.address);
    EXPECT_EQ(Image.Remaining, c.remaining);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Areas, FindDefaultImageTest,
    ::testing::Values(
        FindCase{"DefaultBinaryAtItsBase", gDefaultBinaryArea, {{0xFFD40000, "$AST"}}, true, 0xFFD40004, 0x4FFFC},
        FindCase{"TheFirstOfTwoWins",
                 gDefaultBinaryArea,
                 {{0xFFD41000, "$AST"}, {0xFFD40100, "$AST"}},
                 true,
                 0xFFD40104,
                 0x4FEFC},
        // Positions 0xFE and 0xFF need bytes of the next block of the search.
        FindCase{"AcrossASearchBlock", gDefaultBinaryArea, {{0xFFD400FE, "$AST"}}, true, 0xFFD40102, 0x4FEFE},
        FindCase{"OnTheAreasLastFourBytes", gDefaultBinaryArea, {{0xFFD8FFFC, "$AST"}}, true, 0xFFD90000, 0},
        FindCase{"RunningPastTheAreasEnd", gDefaultBinaryArea, {{0xFFD8FFFD, "$AST"}}, false},
        FindCase{"JustPastTheArea", gDefaultBinaryArea, {{0xFFD90000, "$AST"}}, false},
        FindCase{"BeforeTheArea", gUserDefaultsArea, {{0xFFD9FFFF, "$AST"}}, false},
        FindCase{"UserDefaults", gUserDefaultsArea, {{0xFFDAFFF0, "$AST"}}, true, 0xFFDAFFF4, 0xC},
        FindCase{"BuiltIn", gBuiltInDefaultsArea, {{0xFF80FFFC, "$AST"}}, true, 0xFF810000, 0},
        FindCase{"BuiltInEndsAtItsSize", gBuiltInDefaultsArea, {{0xFF810000, "$AST"}}, false},
        FindCase{"OtherSignaturesAreNotIt", gDefaultBinaryArea, {{0xFFD40000, "$NVH$EVS$ASt$AS"}}, false},
        // An area reaching past 4 GiB is searched to the top of the address
        // space only.
        FindCase{
            "TheTopOfTheAddressSpace", DEFAULT_IMAGE_AREA{0xFFFFFF00, 0x1000}, {{0xFFFFFFFC, "$AST"}}, true, 0, 0}),
    CaseName());

TEST_F(NvramCfgTest, ReadsOfAnImageEndWithItsArea) {
  plantFlash(0xFFDAFFF6, std::string_view("$AST\x01\x02\x03\x04\x05\x06"));
  plantFlash(0xFFDB0000, std::string_view("ZZZZ"));
  call([] {
    DEFAULT_IMAGE Image;
    ASSERT_TRUE(FindDefaultImage(&gUserDefaultsArea, DEFAULT_IMAGE_ASSET_TAG_SIGNATURE, &Image));
    UINT8 Bytes[8] = {};
    EXPECT_EQ(ReadDefaultImage(&Image, Bytes, 4), 4u);
    EXPECT_EQ(ReadDefaultImage(&Image, Bytes + 4, 4), 2u);
    EXPECT_EQ(ReadDefaultImage(&Image, Bytes + 6, 2), 0u);
    EXPECT_EQ(std::vector<uint8_t>(Bytes, Bytes + 8), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 0, 0}));
  });
}

}  // namespace
}  // namespace tvx::test
