// HandleAssetTagDeleting at the end of a default configuration: an asset tag
// with its "$ASS" signature is kept without opening the region; otherwise it
// is rewritten from the "$AST" image the defaults choose, or zeroed, inside
// an unlock and a lock of the read-only region, with a checksum that the
// next boot's validator accepts.
#include "tests/firmware/Init/TvxInitPeim/NvramCfgFixture.h"

#include <optional>

namespace tvx::test {
namespace {

constexpr uint32_t kDefaultBinaryImage = 0xFFD41000;
constexpr uint32_t kUserDefaultsImage = 0xFFDA2000;
constexpr uint32_t kUnlock = 0x62010140, kLock = 0x62810140;

struct Placed {
  uint32_t address;
  std::string bytes;
};

// An "$AST" image: the signature, SetSignature, Length and the text.
Placed assetTagImage(uint32_t address, uint8_t setSignature, std::string_view text,
                     std::optional<uint8_t> length = std::nullopt) {
  std::string bytes = "$AST";
  bytes += char(setSignature);
  bytes += char(length.value_or(uint8_t(text.size())));
  bytes += text;
  return {address, bytes};
}

struct AssetTagCase {
  const char* name;
  bool useUserDefaults;
  bool defaultBinaryPresent;
  std::vector<Placed> flash;
  std::string text;  // what the 48-byte block starts with (zeros follow)
  bool signature;    // "$ASS" written
};

void PrintTo(const AssetTagCase& c, std::ostream* out) {
  *out << c.name;
}

class AssetTagTest : public NvramCfgTest {
 protected:
  // An NVRAM as a default configuration leaves it: signed, with the
  // read-only region locked; the asset tag block and the field after it
  // hold old bytes.
  void startConfigured() {
    start();
    plantNvramSignature();
    fill(kReadOnly + 0x40, 0x40, 0x4F);
    lockReadOnly();
  }
  CallOutput deleting(bool useUserDefaults) {
    return run([&] { HandleAssetTagDeleting(nullptr, &gTvxFn2NvramPpi, useUserDefaults ? TRUE : FALSE); });
  }
  // The descriptor values written to function 0's I/O block.
  static std::vector<uint64_t> descriptorWrites(const AccessRecorder& recorder, uint16_t io) {
    std::vector<uint64_t> writes;
    for (const auto& [kind, port, value] : recorder.io())
      if (kind == sim::AccessKind::IoWrite && port == io + 0xACu) writes.push_back(value);
    return writes;
  }
};

class AssetTagImageTest : public AssetTagTest, public ::testing::WithParamInterface<AssetTagCase> {};

TEST_P(AssetTagImageTest, RewritesTheTagInsideAnUnlockAndALock) {
  const AssetTagCase& c = GetParam();
  for (const Placed& placed : c.flash) plantFlash(placed.address, placed.bytes);
  startConfigured();
  setPlatformPcd(0xA000000E, c.defaultBinaryPresent);
  AccessRecorder accesses;
  observe(accesses);

  const CallOutput output = deleting(c.useUserDefaults);

  session().machine().removeObserver(accesses);
  const std::vector<std::string> log = {"HandleAssetTagDeleting",
                                        "HandleAssetTagDeleting: Signature not set, deleting Asset Tag!",
                                        "UnlockReadOnlyRegionNvSec", "LockReadOnlyRegionNvSec"};
  EXPECT_EQ(output.log, log);
  EXPECT_TRUE(output.asserts.empty());
  EXPECT_EQ(descriptorWrites(accesses, uint16_t(asicPcd(0x10000008))), (std::vector<uint64_t>{kUnlock, kLock}));

  // The block is the text cut to 48 bytes; the checksum word and, when
  // asked for, the signature are written over it.
  std::vector<uint8_t> block(48, 0);
  std::copy_n(c.text.begin(), std::min<std::size_t>(c.text.size(), 48), block.begin());
  if (c.signature) std::memcpy(block.data() + 0x23, "$ASS", 4);
  std::vector<uint8_t> after = nvram(kReadOnly + 0x40, 48);
  after[0x21] = after[0x22] = 0;
  block[0x21] = block[0x22] = 0;
  EXPECT_EQ(after, block);
  EXPECT_EQ(server().nvram()[kReadOnly + 0x70], 0x4F) << "the tag ran into the next field";

  // The next boot's validator accepts the tag.
  descriptor(0x62000000);
  const CallOutput validated = run([] { ValidateAssetTag(&gTvxFn2NvramPpi); });
  EXPECT_EQ(validated.log, std::vector<std::string>{"ValidateAssetTag"});
}

const std::string kLongText = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwx";  // 60 bytes

INSTANTIATE_TEST_SUITE_P(
    Images, AssetTagImageTest,
    ::testing::Values(
        AssetTagCase{"NoImageLeavesAZeroTag", false, false, {}, "", false},
        // With the 33rd byte zero, a 32-byte sum and the field's agree.
        AssetTagCase{"AThirtyTwoByteText",
                     false,
                     true,
                     {assetTagImage(kDefaultBinaryImage, 1, kLongText.substr(0, 32))},
                     kLongText.substr(0, 32),
                     true},
        AssetTagCase{"TheDefaultBinarysImage",
                     false,
                     true,
                     {assetTagImage(kDefaultBinaryImage, 1, "TAG-0042")},
                     "TAG-0042",
                     true},
        AssetTagCase{"TheDefaultBinaryNeedsItsPcd",
                     false,
                     false,
                     {assetTagImage(kDefaultBinaryImage, 1, "TAG-0042")},
                     "",
                     false},
        AssetTagCase{
            "UserDefaultsWinOverTheDefaultBinary",
            true,
            true,
            {assetTagImage(kDefaultBinaryImage, 1, "TAG-0042"), assetTagImage(kUserDefaultsImage, 1, "USER-7")},
            "USER-7",
            true},
        AssetTagCase{"UserDefaultsWithoutAnImageGiveZeros",
                     true,
                     true,
                     {assetTagImage(kDefaultBinaryImage, 1, "TAG-0042")},
                     "",
                     false},
        AssetTagCase{"SetSignatureZeroWritesNoSignature",
                     false,
                     true,
                     {assetTagImage(kDefaultBinaryImage, 0, "ABCD")},
                     "ABCD",
                     false},
        AssetTagCase{
            "LengthZeroStillSetsTheSignature", false, true, {assetTagImage(kDefaultBinaryImage, 1, "")}, "", true},
        // The 33rd byte of the field is part of its checksum.
        AssetTagCase{"AThirtyThreeByteText",
                     false,
                     true,
                     {assetTagImage(kDefaultBinaryImage, 1, kLongText.substr(0, 33))},
                     kLongText.substr(0, 33),
                     true},
        AssetTagCase{"ATextLongerThanTheBlockIsCut",
                     false,
                     true,
                     {assetTagImage(kDefaultBinaryImage, 1, kLongText)},
                     kLongText,
                     true},
        // The image claims ten bytes; two lie before the area's end, and the
        // bytes beyond it are not the image's.
        AssetTagCase{"AnImageEndsWithItsArea",
                     true,
                     false,
                     {assetTagImage(0xFFDAFFF8, 1, "AB", 10), {0xFFDB0000, "ZZZZZZZZ"}},
                     "AB",
                     true},
        AssetTagCase{"ASignatureOnTheAreasLastBytesHasNoHeader",
                     true,
                     false,
                     {{0xFFDAFFFC, "$AST"}, {0xFFDB0000, "\x01\x04ZZZZ"}},
                     "",
                     false}),
    CaseName());

TEST_F(AssetTagTest, TheChecksumIsTheComplementOfTheTextsSum) {
  plantFlash(kDefaultBinaryImage, assetTagImage(kDefaultBinaryImage, 1, "TAG-0042").bytes);
  startConfigured();
  setPlatformPcd(0xA000000E, true);
  deleting(false);
  EXPECT_EQ(word(kReadOnly + 0x61), 0xFE31);  // 0x10000 - 0x01CF
  EXPECT_EQ(nvram(kReadOnly + 0x63, 4), (std::vector<uint8_t>{'$', 'A', 'S', 'S'}));
}

TEST_F(AssetTagTest, ATagWithItsSignatureIsKeptAndTheRegionNeverOpened) {
  startConfigured();
  plant(kReadOnly + 0x63, "$ASS");
  const std::vector<uint8_t> before = nvram(kReadOnly, 0x4000);
  AccessRecorder accesses;
  observe(accesses);

  const CallOutput output = deleting(false);

  session().machine().removeObserver(accesses);
  EXPECT_EQ(output.log, std::vector<std::string>{"HandleAssetTagDeleting"});
  EXPECT_TRUE(output.asserts.empty());
  EXPECT_TRUE(descriptorWrites(accesses, uint16_t(asicPcd(0x10000008))).empty());
  EXPECT_EQ(server().asic().protection().descriptor(2), kLock);
  EXPECT_EQ(nvram(kReadOnly, 0x4000), before);
}

TEST_F(AssetTagTest, ItsPreconditionsAreAssertedInTheirOwnWords) {
  start();  // no NVRAM signature, read-only region open
  const CallOutput output = deleting(false);
  EXPECT_EQ(output.asserts,
            (std::vector<std::string>{"NvramSignatureValid (PPIFn2NvramPpi)", "IsReadOnlyRegionLockedNvSec()"}));
}

}  // namespace
}  // namespace tvx::test
