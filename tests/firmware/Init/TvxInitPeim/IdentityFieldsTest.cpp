// The identity fields of the read-only region: each validator's checksum,
// the block it clears, the cleared field passing again, a locked region
// refusing the clear; the "$SEC" clearing conditions; the physical-presence
// byte on a later pass.
#include "tests/firmware/Init/TvxInitPeim/NvramCfgFixture.h"

#include <Init/TvxInitPeim/SequenceSteps.h>

namespace tvx::test {
namespace {

// Checks the routines that validate or clear identity fields in the NVRAM's read-only region, by
// planting bytes, running one routine and comparing the region afterwards. Four validators share
// the same test bodies, driven by rows that give the summed field, its checksum word and the
// larger block zeroed on failure. A field holds when its bytes and that little-endian word add up
// to zero in 16 bits. Tests of a locked region plant their bytes before locking it, because a
// locked region refuses writes. The last two tests plant the scenario and run a full boot, to
// watch the presence byte on a later pass.
struct FieldCase {
  const char* name;
  VOID (*validate)(CONST TVX_FN2_NVRAM_PPI*);
  uint32_t field, length, checksum, block;  // read-only-region offsets and lengths
  const char* message;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be printed
// as the raw bytes of the struct.
void PrintTo(const FieldCase& c, std::ostream* out) {
  *out << c.name;
}

class IdentityFieldTest : public NvramCfgTest, public ::testing::WithParamInterface<FieldCase> {
 protected:
  // The first 0x100 bytes of the read-only region hold 0xA5 (no field's
  // checksum holds), except the field under test, which holds `bytes` and
  // the checksum word `checksum`.
  void plantField(const std::vector<uint8_t>& bytes, uint16_t checksum) {
    const FieldCase& c = GetParam();
    // The filler goes in first, because the field and then its checksum word are laid over it.
    fill(kReadOnly, 0x100, 0xA5);
    plant(kReadOnly + c.field, bytes);
    // Low byte first: 0xFEDD is stored as DD FE.
    const uint8_t word[] = {uint8_t(checksum), uint8_t(checksum >> 8)};
    plant(kReadOnly + c.checksum, word);
  }
  CallOutput validate() {
    return run([] { GetParam().validate(&gTvxFn2NvramPpi); });
  }
  std::string errorLine() const {
    // The row keeps the message with its "%a", which the log shows filled with the routine's name,
    // so a row's name must be spelled exactly like its function. A message without "%a" would make
    // replace throw.
    std::string line = GetParam().message;
    return line.replace(line.find("%a"), 2, GetParam().name);
  }
};

TEST_P(IdentityFieldTest, AHoldingChecksumKeepsTheFieldAndPrintsOnlyTheName) {
  const FieldCase& c = GetParam();
  start();
  std::vector<uint8_t> bytes(c.length);
  uint16_t sum = 0;
  // Fills and sums in one pass. For 17 bytes from 0x30 to 0x40 the sum is 0x3B8, so the checksum
  // planted below is 0xFC48.
  for (uint32_t i = 0; i < c.length; ++i) sum = uint16_t(sum + (bytes[i] = uint8_t(0x30 + i)));
  plantField(bytes, uint16_t(0x10000 - sum));
  // Covers the whole filled area, so a stray write outside the field would show up too.
  const std::vector<uint8_t> before = nvram(kReadOnly, 0x100);

  const CallOutput output = validate();

  EXPECT_EQ(nvram(kReadOnly, 0x100), before);
  EXPECT_EQ(output.log, std::vector<std::string>{c.name});
  EXPECT_TRUE(output.asserts.empty());
}

TEST_P(IdentityFieldTest, AFailingChecksumZeroesExactlyItsBlockAndTheClearedFieldPassesNextTime) {
  const FieldCase& c = GetParam();
  start();
  // Seventeen bytes of 0x11 sum to 0x121, and the 33 and 61 byte fields do not reach zero either,
  // so a zero checksum fails in all the rows.
  plantField(std::vector<uint8_t>(c.length, 0x11), 0x0000);

  const CallOutput output = validate();

  const std::vector<std::string> expected = {c.name, errorLine()};
  EXPECT_EQ(output.log, expected);
  EXPECT_TRUE(output.asserts.empty());
  EXPECT_EQ(nvram(kReadOnly + c.field, c.block), std::vector<uint8_t>(c.block, 0));
  // The field at offset 0 has no filler in front of it.
  if (c.field != 0) {
    EXPECT_EQ(server().nvram()[kReadOnly + c.field - 1], 0xA5) << "the block began early";
  }
  // The filled area is 0x100 bytes and the last block ends at 0xC0, so this byte is filler for all
  // four fields.
  EXPECT_EQ(server().nvram()[kReadOnly + c.field + c.block], 0xA5) << "the block ran past its end";

  // All zero with a zero checksum is a valid field.
  EXPECT_EQ(validate().log, std::vector<std::string>{c.name});
  // The second run found the field valid and cleared nothing further.
  EXPECT_EQ(nvram(kReadOnly + c.field + c.block, 1), std::vector<uint8_t>{0xA5});
}

TEST_P(IdentityFieldTest, ALockedRegionIsAssertedAndItsFieldIsNotCleared) {
  start();
  plantField(std::vector<uint8_t>(GetParam().length, 0x11), 0x0000);
  lockReadOnly();
  const std::vector<uint8_t> before = nvram(kReadOnly, 0x100);

  const CallOutput output = validate();

  // The assert does not end the routine: it still reports the bad checksum, and the field survives
  // because the region refuses the write.
  EXPECT_EQ(output.asserts, std::vector<std::string>{"!IsReadOnlyRegionLockedNvSec ()"});
  EXPECT_EQ(output.log.back(), errorLine());
  EXPECT_EQ(nvram(kReadOnly, 0x100), before) << "the ASIC let a locked byte change";
}

// The blocks adjoin one another: 0x00 to 0x1F, 0x20 to 0x3F, 0x40 to 0x6F and 0x70 to 0xBF. A
// block one byte too long would reach the next field or, after the last one, the physical-presence
// byte at 0xC0.
INSTANTIATE_TEST_SUITE_P(Fields, IdentityFieldTest,
                         ::testing::Values(FieldCase{"ValidateProductId", ValidateProductId, 0x00, 17, 0x11, 32,
                                                     "%a: Product ID checksum is invalid"},
                                           FieldCase{"ValidateSerialNumber", ValidateSerialNumber, 0x20, 17, 0x31, 32,
                                                     "%a: Serial Number checksum is invalid"},
                                           // The asset tag's block takes its "$ASS" signature with it.
                                           FieldCase{
                                               "ValidateAssetTag", ValidateAssetTag, 0x40, 33, 0x61, 48,
                                               "%a: Asset Tag checksum is invalid!  Clearing the Asset Tag field."},
                                           FieldCase{"ValidatePsf", ValidatePsf, 0x70, 61, 0xAD, 80,
                                                     "%a: Permanent Storage Field checksum is invalid"}),
                         CaseName());

// A product ID whose 17 bytes sum to 0x0123: only the little-endian word
// 0xFEDD completes it.
TEST_F(NvramCfgTest, TheChecksumIsTheLittleEndianComplementOfTheSixteenBitSum) {
  start();
  std::vector<uint8_t> productId(17, 0);
  // 0xFF plus 0x24 is 0x123, which carries out of the low byte, so an 8-bit sum would give a
  // different checksum. 0x10000 minus 0x123 is 0xFEDD.
  productId[0] = 0xFF;
  productId[1] = 0x24;
  // The wrong words are the right one with its bytes swapped, the right one less 1, and zero.
  const std::pair<uint16_t, bool> words[] = {{0xFEDD, true}, {0xDDFE, false}, {0xFEDC, false}, {0x0000, false}};
  for (const auto& [checksum, valid] : words) {
    // Planted again on each pass, because a failing checksum has zeroed the field.
    plant(kReadOnly, productId);
    const uint8_t bytes[] = {uint8_t(checksum), uint8_t(checksum >> 8)};
    plant(kReadOnly + 0x11, bytes);
    call([] { ValidateProductId(&gTvxFn2NvramPpi); });
    // Byte 0 reads 0xFF if the field was kept and 0 if it was cleared, so it alone tells the
    // verdict.
    EXPECT_EQ(server().nvram()[kReadOnly] == 0xFF, valid) << std::hex << "checksum " << checksum;
  }
}

// ClearSecureBootSignature clears "$SEC" (and the byte after it) only on an
// NVRAM without its own signature whose field does not hold "$SEC".
struct SecCase {
  const char* name;
  std::string_view nvramSignature;  // bytes at 0x4C
  std::string_view sec;             // bytes at RO + 0xC1
  bool cleared;
};

void PrintTo(const SecCase& c, std::ostream* out) {
  *out << c.name;
}

class SecSignatureTest : public NvramCfgTest, public ::testing::WithParamInterface<SecCase> {};

TEST_P(SecSignatureTest, IsClearedOnlyWithoutEitherSignature) {
  const SecCase& c = GetParam();
  start();
  plant(0x4C, c.nvramSignature);
  plant(kReadOnly + 0xC1, c.sec);
  // The first of these follows "$SEC" and is cleared with it; the second lies just past the clear
  // and must survive.
  const uint8_t around[] = {0x77, 0x66};  // RO + 0xC5 and RO + 0xC6
  plant(kReadOnly + 0xC5, around);
  const std::vector<uint8_t> before = nvram(kReadOnly + 0xC0, 8);

  const CallOutput output = run([] { ClearSecureBootSignature(&gTvxFn2NvramPpi); });

  EXPECT_EQ(output.log, std::vector<std::string>{"ClearSecureBootSignature"});
  EXPECT_TRUE(output.asserts.empty());
  std::vector<uint8_t> expected = before;
  // Index 1 is RO + 0xC1, so five zeros reach RO + 0xC5. Index 0 is the physical-presence byte,
  // which stays.
  if (c.cleared) std::fill_n(expected.begin() + 1, 5, 0);
  EXPECT_EQ(nvram(kReadOnly + 0xC0, 8), expected);
}

// The views with a NUL give their length, as one built from the bare literal would end before the
// NUL. That NUL belongs to the signature: "KVRX" does not count as one, and the field is cleared.
INSTANTIATE_TEST_SUITE_P(
    Conditions, SecSignatureTest,
    ::testing::Values(SecCase{"NvramSignatureValidKeepsAnything", std::string_view("KVR\0", 4), "JUNK", false},
                      SecCase{"NvramSignatureValidKeepsSec", std::string_view("KVR\0", 4), "$SEC", false},
                      SecCase{"SecAloneIsKept", std::string_view("\0\0\0\0", 4), "$SEC", false},
                      SecCase{"NeitherClearsTheField", std::string_view("\0\0\0\0", 4), "$SEX", true},
                      SecCase{"AShortSecIsNotSec", std::string_view("\0\0\0\0", 4), std::string_view("$SE\0", 4), true},
                      SecCase{"KvrWithoutItsNulIsNoSignature", "KVRX", "JUNK", true}),
    CaseName());

TEST_F(NvramCfgTest, ClearSecureBootSignatureOnALockedRegionIsAssertedAndRefused) {
  start();
  plant(kReadOnly + 0xC1, "JUNK");
  lockReadOnly();
  const CallOutput output = run([] { ClearSecureBootSignature(&gTvxFn2NvramPpi); });
  // As with the validators, the lock is asserted and the clear still attempted; the bytes below
  // show that it had no effect.
  EXPECT_EQ(output.asserts, std::vector<std::string>{"!IsReadOnlyRegionLockedNvSec ()"});
  EXPECT_EQ(nvram(kReadOnly + 0xC1, 4), (std::vector<uint8_t>{'J', 'U', 'N', 'K'}));
}

// True when the boot asserted `text` from the identity-field routines.
bool assertedHere(const sim::BootRecord& record, std::string_view text) {
  // The file is compared as well as the text, because other code may assert the same condition
  // during a boot. Matching the end of the path keeps the directory out of it.
  return std::any_of(record.asserts.begin(), record.asserts.end(), [&](const sim::LoggedAssertion& a) {
    return a.description == text && a.file.ends_with("IdentityFields.cpp");
  });
}

TEST_F(NvramCfgTest, ALaterPassClearsPhysicalPresence) {
  scenario.server.nvram[kReadOnly + 0xC0] = 0x01;
  // A non-zero neighbour, so that a clear wider than one byte would be seen.
  scenario.server.nvram[kReadOnly + 0xC1] = 0x24;
  const sim::BootRecord record = boot();
  EXPECT_EQ(server().nvram()[kReadOnly + 0xC0], 0x00);
  EXPECT_EQ(server().nvram()[kReadOnly + 0xC1], 0x24) << "only the presence byte is written";
  EXPECT_TRUE(logHas(record, "ClearUserPhysicalPresence"));
  EXPECT_FALSE(assertedHere(record, "!IsReadOnlyRegionLockedNvSec ()"));
}

TEST_F(NvramCfgTest, ALaterPassOnALockedReadOnlyRegionAssertsAndTheAsicRefusesTheClear) {
  scenario.server.nvram[kReadOnly + 0xC0] = 0x01;
  // Put in the scenario so that the lock is already in force when the boot reaches the clear.
  scenario.server.asic.protection.descriptors = {0x62810140};  // read-only region locked at power-on
  const sim::BootRecord record = boot();
  EXPECT_TRUE(assertedHere(record, "!IsReadOnlyRegionLockedNvSec ()"));
  EXPECT_EQ(server().nvram()[kReadOnly + 0xC0], 0x01) << "the ASIC let a locked byte change";
}

}  // namespace
}  // namespace tvx::test
