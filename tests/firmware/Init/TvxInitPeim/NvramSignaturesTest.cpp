// The NVRAM signature, the manufacturer string and "$SEC": what each check
// accepts, what the setters write, and a locked hidden region.
#include "tests/firmware/Init/TvxInitPeim/NvramCfgFixture.h"

namespace tvx::test {
namespace {

// The offset is absolute, with the region's base included. The length of bytes matters: a view
// built with an explicit count keeps its NULs, while one built from a plain literal stops before
// the first.
struct SignatureCase {
  const char* name;
  BOOLEAN (*check)(CONST TVX_FN2_NVRAM_PPI*);
  uint32_t offset;
  std::string_view bytes;
  bool valid;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in place of the
// struct's raw bytes.
void PrintTo(const SignatureCase& c, std::ostream* out) {
  *out << c.name;
}

class SignatureCheckTest : public NvramCfgTest, public ::testing::WithParamInterface<SignatureCase> {};

TEST_P(SignatureCheckTest, AcceptsOnlyTheWholeSignature) {
  const SignatureCase& c = GetParam();
  start();
  // Covers the longest signature, 27 bytes, with room to spare. "KVR" is then followed by 'X', so
  // a zero left in the store can't complete it.
  fill(c.offset, 32, 'X');  // no NUL after the planted bytes
  plant(c.offset, c.bytes);
  BOOLEAN Valid = FALSE;
  call([&] { Valid = c.check(&gTvxFn2NvramPpi); });
  EXPECT_EQ(Valid != FALSE, c.valid);
}

constexpr uint32_t kManufacturer = kHidden + 0x100;
constexpr uint32_t kSec = kReadOnly + 0xC1;

// The manufacturer string is 26 characters and a NUL, 27 bytes in all. The cut row keeps that
// length but replaces the final "n" with a second NUL, so a check that ignored the last character
// would fail here.
INSTANTIATE_TEST_SUITE_P(
    Signatures, SignatureCheckTest,
    ::testing::Values(SignatureCase{"Kvr", NvramSignatureValid, 0x4C, std::string_view("KVR\0", 4), true},
                      SignatureCase{"KvrWithoutNul", NvramSignatureValid, 0x4C, "KVR", false},
                      SignatureCase{"KvrInLowerCase", NvramSignatureValid, 0x4C, std::string_view("kvr\0", 4), false},
                      SignatureCase{"KvShort", NvramSignatureValid, 0x4C, std::string_view("KV\0\0", 4), false},
                      SignatureCase{"Manufacturer", HiddenNvramSignatureValid, kManufacturer,
                                    std::string_view("Vantor Systems Corporation\0", 27), true},
                      SignatureCase{"ManufacturerWithoutNul", HiddenNvramSignatureValid, kManufacturer,
                                    "Vantor Systems Corporation", false},
                      SignatureCase{"ManufacturerCut", HiddenNvramSignatureValid, kManufacturer,
                                    std::string_view("Vantor Systems Corporatio\0\0", 27), false},
                      // "$SEC" is four characters without a NUL.
                      SignatureCase{"Sec", SecSignatureValid, kSec, "$SEC", true},
                      SignatureCase{"SecMiscased", SecSignatureValid, kSec, "$SEc", false},
                      SignatureCase{"SecShort", SecSignatureValid, kSec, std::string_view("$SE\0", 4), false}),
    CaseName());

TEST_F(NvramCfgTest, TheSettersWriteTheirSignaturesAndNothingAround) {
  start();
  fill(0x40, 0x20, 0x5A);
  fill(kManufacturer - 4, 40, 0x5A);
  const CallOutput output = run([] {
    SetNvramSignature(&gTvxFn2NvramPpi);
    SetHiddenNvramSignature(&gTvxFn2NvramPpi);
  });
  EXPECT_TRUE(output.asserts.empty());
  std::vector<uint8_t> header(0x20, 0x5A);
  // Copying 4 bytes takes the literal's NUL along; index 0xC of a block read from 0x40 is offset
  // 0x4C.
  std::memcpy(header.data() + 0xC, "KVR", 4);
  EXPECT_EQ(nvram(0x40, 0x20), header);
  std::vector<uint8_t> hidden(40, 0x5A);
  // The 40 bytes are 4 guard bytes, the 27 of the string and 9 more guard bytes.
  std::memcpy(hidden.data() + 4, "Vantor Systems Corporation", 27);
  EXPECT_EQ(nvram(kManufacturer - 4, 40), hidden);

  call([] { InvalidateNvramSignature(&gTvxFn2NvramPpi); });
  // All four signature bytes must become zero, and the guard bytes around them must stay 0x5A.
  std::fill_n(header.begin() + 0xC, 4, 0);
  EXPECT_EQ(nvram(0x40, 0x20), header);
}

TEST_F(NvramCfgTest, ALockedHiddenRegionHidesTheStringAndRefusesIt) {
  start();
  plantManufacturer();
  // The string is planted first and the region locked afterwards, so the refusal is due to the
  // lock and not to a missing string.
  lockHidden();
  BOOLEAN Valid = TRUE;
  call([&] { Valid = HiddenNvramSignatureValid(&gTvxFn2NvramPpi); });
  EXPECT_FALSE(Valid) << "a hidden byte was read";

  // The backdoor still writes while the region is locked. Zeroing matters because the planted
  // string equals what the setter writes, so a write that got through would otherwise go unseen.
  fill(kManufacturer, 27, 0);
  const CallOutput output = run([] { SetHiddenNvramSignature(&gTvxFn2NvramPpi); });
  // The setter checks its own result, so a write that the lock swallowed shows up as this
  // assertion.
  EXPECT_EQ(output.asserts, std::vector<std::string>{"HiddenNvramSignatureValid(PPIFn2NvramPpi)"});
  EXPECT_EQ(nvram(kManufacturer, 27), std::vector<uint8_t>(27, 0)) << "the ASIC let a hidden byte change";
}

}  // namespace
}  // namespace tvx::test
