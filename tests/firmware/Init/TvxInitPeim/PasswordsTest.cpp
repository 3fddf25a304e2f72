// The password records of the hidden region: the CRC-32 and its table, the
// decision table of one record's check (every row, with the record and the
// early-POST-error bytes after it), the check of both records, the erase,
// the access failures, and password data never leaving the NVRAM.
#include "tests/firmware/Init/TvxInitPeim/NvramCfgFixture.h"

#include <nlohmann/json.hpp>

#include "sim/boot/ReportRenderers.h"

namespace tvx::test {
namespace {

// The CRC-32 bit by bit, with the reflected polynomial: a derivation that
// shares nothing with the module's table.
uint32_t referenceCrc32(std::span<const uint8_t> bytes, uint32_t crc = 0xFFFFFFFF) {
  for (uint8_t byte : bytes) {
    crc ^= byte;
    // Each step shifts out the low bit and applies the polynomial if that bit was 1. With a zero
    // register and byte 0x80, seven plain shifts bring the bit down to position 0 and the eighth
    // step leaves 0xEDB88320, the table entry expected below for 0x80.
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) != 0 ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
  }
  // With no bytes the register is still 0xFFFFFFFF, and its inverse is 0, the result the
  // empty-input check expects.
  return ~crc;
}

TEST(Crc32Test, IsTheIeeeCrcOfItsBytes) {
  const std::string_view check = "123456789";
  // 0xCBF43926 is the published check value of this CRC for "123456789", so the test doesn't rest
  // on the reference function alone.
  EXPECT_EQ(CalculateCrc32(check.data(), check.size()), 0xCBF43926u);
  EXPECT_EQ(CalculateCrc32(check.data(), 0), 0x00000000u);
  std::vector<uint8_t> record(32);
  // 37 is odd, so the 32 bytes all differ and a skipped or swapped byte changes the CRC.
  for (std::size_t i = 0; i < record.size(); ++i) record[i] = uint8_t(0xC3 ^ (i * 37));
  EXPECT_EQ(CalculateCrc32(record.data(), record.size()), referenceCrc32(record));
}

TEST(Crc32Test, EveryTableEntryIsTheCrcRegisterOfItsIndex) {
  UINT32 Table[256] = {};
  BuildCrc32Table(Table);
  for (uint32_t index = 0; index < 256; ++index) {
    const uint8_t byte = uint8_t(index);
    // One byte through the reference, without the final inversion and with
    // a zero register, leaves exactly the table entry.
    EXPECT_EQ(Table[index], ~referenceCrc32(std::span(&byte, 1), 0)) << "entry " << index;
  }
  // Literal entries guard against an error that the reference and the module's table might share.
  EXPECT_EQ(Table[0x01], 0x77073096u);
  EXPECT_EQ(Table[0x80], 0xEDB88320u);
  EXPECT_EQ(Table[0xFF], 0x2D02EF8Du);
}

// Password bytes that no message text could hold (all above 0x7F), so that
// any one of them found in a report is a leak.
std::vector<uint8_t> secretPassword(uint8_t salt) {
  std::vector<uint8_t> bytes(32);
  // Salt 0x13 gives 0x93, 0x9E, 0xA9 and so on. Bit 7 is set in each byte, so such a password
  // can't be taken for an empty, all-zero record.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(0x80 | ((i * 11 + salt) & 0x7F));
  return bytes;
}

// Returns the byte that brings the total to 0 modulo 256: a sum of 0x30 gives 0xD0. A sum of 0
// gives 0x100, which the cast cuts to 0, so an empty record's checksum byte is 0.
uint8_t checksum8(std::span<const uint8_t> bytes) {
  uint8_t sum = 0;
  for (uint8_t byte : bytes) sum = uint8_t(sum + byte);
  return uint8_t(0x100 - sum);
}

// One stored record: the 32 data bytes, the checksum byte and the CRC-32.
struct Record {
  // The defaults describe an erased record: everything is zero, the CRC-32 field too, although the
  // CRC-32 of 32 zero bytes is not 0. An erased record is therefore Record{} and not sealed() of
  // zeros.
  std::vector<uint8_t> data = std::vector<uint8_t>(32, 0);
  uint8_t checksum = 0;
  uint32_t crc = 0;
  bool operator==(const Record&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Record& r) {
  // The test's own planted bytes; the firmware never prints them.
  out << "checksum " << int(r.checksum) << " crc " << std::hex << r.crc << " data";
  // std::hex stays in force on the stream, so these bytes print in hex, while the checksum before
  // it printed in decimal. The int cast keeps a byte from printing as a character.
  for (uint8_t byte : r.data) out << ' ' << int(byte);
  return out;
}

// A sound record of `data`.
Record sealed(std::vector<uint8_t> data) {
  // The argument is moved from here, so the checksum and the CRC-32 below must be taken from
  // r.data.
  Record r{std::move(data)};
  r.checksum = checksum8(r.data);
  r.crc = referenceCrc32(r.data);
  return r;
}

struct RecordPlace {
  uint32_t data, checksum, crc;  // hidden-region offsets
};
// The two records are interleaved: the data blocks fill 0x00 to 0x3F, the checksum bytes sit side
// by side at 0x40 and 0x41, and the CRC-32 fields at 0x48 and 0x50 leave gaps that belong to
// neither record.
constexpr RecordPlace kPowerOn = {0x00, 0x40, 0x48};
constexpr RecordPlace kAdmin = {0x20, 0x41, 0x50};

class PasswordTest : public NvramCfgTest {
 protected:
  // Goes through the backdoor, so the record is in place whatever the firmware's own write path
  // does.
  void plantRecord(const RecordPlace& place, const Record& r) {
    plant(kHidden + place.data, r.data);
    server().nvram()[kHidden + place.checksum] = r.checksum;
    // The CRC-32 is stored low byte first: 0x12345678 becomes 78 56 34 12. storedRecord() puts it
    // together in the same order.
    const uint8_t crc[] = {uint8_t(r.crc), uint8_t(r.crc >> 8), uint8_t(r.crc >> 16), uint8_t(r.crc >> 24)};
    plant(kHidden + place.crc, crc);
  }
  Record storedRecord(const RecordPlace& place) {
    Record r{nvram(kHidden + place.data, 32), server().nvram()[kHidden + place.checksum]};
    const auto crc = nvram(kHidden + place.crc, 4);
    r.crc = uint32_t(crc[0]) | uint32_t(crc[1]) << 8 | uint32_t(crc[2]) << 16 | uint32_t(crc[3]) << 24;
    return r;
  }
  // Only adds signatures. Passing false leaves one that is already planted, so a test that changes
  // the combination must clear both places first.
  void plantSignatures(bool oldSignature, bool newSignature) {
    if (oldSignature) plantNvramSignature();
    if (newSignature) plantManufacturer();
  }
  // Being static, it can be passed to run() as it is and called from a lambda without captures.
  static void validatePowerOn() { ValidatePassword(&gTvxFn2NvramPpi, kHidden + 0x00, kHidden + 0x40, kHidden + 0x48); }
};

// Kept means that the record stays as planted, CrcWritten that only the CRC-32 field takes the
// value computed from the data, and Erased that data, checksum byte and CRC-32 are all zero.
enum class Outcome { Kept, CrcWritten, Erased };

// Both lists are compared whole and in order, so a new, missing or reordered message in the module
// fails the row.
struct DecisionCase {
  const char* name;
  bool oldSignature, newSignature;
  Record stored;
  Outcome outcome;
  bool postError;  // early-POST-error byte 1 gains 0x40
  std::vector<std::string> log;
  std::vector<std::string> asserts = {};
};

void PrintTo(const DecisionCase& c, std::ostream* out) {
  *out << c.name;
}

class PasswordDecisionTest : public PasswordTest, public ::testing::WithParamInterface<DecisionCase> {};

TEST_P(PasswordDecisionTest, ValidatePassword) {
  const DecisionCase& c = GetParam();
  start();
  plantSignatures(c.oldSignature, c.newSignature);
  plantRecord(kPowerOn, c.stored);
  // A sound neighbour with other bytes shows whether a wrong offset or length reaches the
  // administrator record.
  const Record admin = sealed(secretPassword(0x55));
  plantRecord(kAdmin, admin);
  // Byte 1 starts with a bit already set, so the expected 0x01 | 0x40 = 0x41 tells a bit being
  // added from the byte being overwritten with 0x40.
  const uint8_t postErrors[] = {0x02, 0x01};
  plant(0x0000, postErrors);

  const CallOutput output = run(validatePowerOn);

  EXPECT_EQ(output.log, c.log);
  EXPECT_EQ(output.asserts, c.asserts);
  Record expected = c.stored;
  // Derived with the reference function from the planted data. For a record whose CRC-32 was
  // already right, this equals what was stored.
  if (c.outcome == Outcome::CrcWritten) expected.crc = referenceCrc32(c.stored.data);
  if (c.outcome == Outcome::Erased) expected = Record{};
  EXPECT_EQ(storedRecord(kPowerOn), expected);
  EXPECT_EQ(storedRecord(kAdmin), admin) << "the other record changed";
  EXPECT_EQ(nvram(0x0000, 2), (std::vector<uint8_t>{0x02, uint8_t(c.postError ? 0x41 : 0x01)}));
}

// This helper and the next take the record by value, so kSound stays intact while variants are
// made from it.
Record withChecksum(Record r, uint8_t checksum) {
  r.checksum = checksum;
  return r;
}
Record withCrc(Record r, uint32_t crc) {
  r.crc = crc;
  return r;
}

// Must stay ahead of the constants below: they copy it, and objects at namespace scope in one file
// are initialised in the order of their definitions.
const Record kSound = sealed(secretPassword(0x13));
// XOR with a nonzero value yields a different byte whatever the right checksum is; the next line
// flips a single CRC-32 bit in the same way.
const Record kBadChecksum = withChecksum(kSound, uint8_t(kSound.checksum ^ 0x5A));
const Record kStaleCrc = withCrc(kSound, kSound.crc ^ 0x00010000);
const Record kNoCrc = withCrc(kSound, 0);
// All-zero data with a nonzero checksum byte and CRC-32: neither matches the data, yet the rows
// that use it expect no complaint about them.
const Record kEmptyWithLeftovers = withCrc(withChecksum(Record{}, 0x12), 0x12345678);

const std::string kChecksumBad = "ValidatePassword: password checksum not valid";
const std::string kCrcBad = "ValidatePassword: password CRC32 not valid";
const std::string kConfigurationValid = "ValidatePassword: NVRAM configuration is valid";

// The expected logs show the order of decisions. Empty data ends the check before the checksum or
// the CRC-32 is reported. Otherwise both are reported first, checksum before CRC-32, and then the
// signatures choose the action. With both signatures present the manufacturer string's rules
// apply: a wrong CRC-32 is an early POST error there, but not under the old signature alone. With
// neither signature the record stays untouched even though its CRC-32 is wrong.
INSTANTIATE_TEST_SUITE_P(
    Rows, PasswordDecisionTest,
    ::testing::Values(
        // Only the old signature: the checksum byte decides, the CRC-32 is
        // written whatever it held.
        DecisionCase{"OldOnlySoundRecordGetsItsCrc", true, false, kNoCrc, Outcome::CrcWritten, false, {kCrcBad}},
        DecisionCase{"OldOnlyValidCrcIsWrittenAgain", true, false, kSound, Outcome::CrcWritten, false, {}},
        DecisionCase{"OldOnlyBadChecksumClears",
                     true,
                     false,
                     kBadChecksum,
                     Outcome::Erased,
                     false,
                     {kChecksumBad, "ValidatePassword: Clearing corrupted password"}},
        DecisionCase{"OldOnlyBadChecksumAndCrcClears",
                     true,
                     false,
                     withCrc(kBadChecksum, 0),
                     Outcome::Erased,
                     false,
                     {kChecksumBad, kCrcBad, "ValidatePassword: Clearing corrupted password"}},
        // The manufacturer string: a bad checksum clears, a bad CRC-32 is
        // rewritten and recorded as an early POST error.
        DecisionCase{"NewOnlyBadChecksumClears",
                     false,
                     true,
                     kBadChecksum,
                     Outcome::Erased,
                     false,
                     {kChecksumBad, kConfigurationValid, "ValidatePassword: Clearing corrupted password (checksum)"}},
        DecisionCase{
            "BothBadChecksumAndCrcClears",
            true,
            true,
            withCrc(kBadChecksum, kStaleCrc.crc),
            Outcome::Erased,
            false,
            {kChecksumBad, kCrcBad, kConfigurationValid, "ValidatePassword: Clearing corrupted password (checksum)"}},
        DecisionCase{"NewOnlySoundRecordIsLeft", false, true, kSound, Outcome::Kept, false, {kConfigurationValid}},
        DecisionCase{"BothSoundRecordIsLeft", true, true, kSound, Outcome::Kept, false, {kConfigurationValid}},
        DecisionCase{"BothMissingCrcIsWrittenAndRecorded",
                     true,
                     true,
                     kNoCrc,
                     Outcome::CrcWritten,
                     true,
                     {kCrcBad, kConfigurationValid, "ValidatePassword: Updating CRC32", "SetEarlyPostErrors"}},
        DecisionCase{"NewOnlyStaleCrcIsWrittenAndRecorded",
                     false,
                     true,
                     kStaleCrc,
                     Outcome::CrcWritten,
                     true,
                     {kCrcBad, kConfigurationValid, "ValidatePassword: Updating CRC32", "SetEarlyPostErrors"}},
        DecisionCase{"NeitherSignatureAssertsAndWritesNothing",
                     false,
                     false,
                     kNoCrc,
                     Outcome::Kept,
                     false,
                     {kCrcBad},
                     {"!(!OldSignatureValid && !NewSignatureValid)"}},
        // No password: the checksum byte and the CRC-32 become 0.
        DecisionCase{"NoPasswordIsNormalised",
                     true,
                     true,
                     kEmptyWithLeftovers,
                     Outcome::Erased,
                     false,
                     {"ValidatePassword: No password"}},
        DecisionCase{"NoPasswordUnderTheOldSignature",
                     true,
                     false,
                     kEmptyWithLeftovers,
                     Outcome::Erased,
                     false,
                     {"ValidatePassword: No password"}}),
    CaseName());

// The window's memory accesses to the two records' bytes.
std::size_t recordAccesses(const AccessRecorder& recorder, uint64_t window) {
  return static_cast<std::size_t>(
      std::count_if(recorder.accesses.begin(), recorder.accesses.end(), [&](const sim::Access& a) {
        // Only reads count, because the erase has to write to these same bytes. The limit 0x58
        // lies beyond the last record byte, 0x53, where the administrator CRC-32 ends.
        return a.kind == sim::AccessKind::MemoryRead && a.address >= window + kHidden &&
               a.address < window + kHidden + 0x58;
      }));
}

TEST_F(PasswordTest, WithoutEitherSignatureBothRecordsAreErasedUnread) {
  start();
  // This record is sound and is lost all the same: without a signature the contents of a record
  // don't matter. The fixture has already cleared both signatures.
  plantRecord(kPowerOn, kSound);
  plantRecord(kAdmin, kBadChecksum);
  AccessRecorder accesses;
  observe(accesses);

  const CallOutput output = run([] { ValidateAllPasswords(&gTvxFn2NvramPpi); });

  session().machine().removeObserver(accesses);
  EXPECT_EQ(output.log,
            std::vector<std::string>{"ValidateAllPasswords: NVRAM signatures invalid!  Erasing passwords!"});
  EXPECT_EQ(recordAccesses(accesses, asicPcd(0x10000001)), 0u);
  EXPECT_EQ(storedRecord(kPowerOn), Record{});
  EXPECT_EQ(storedRecord(kAdmin), Record{});
}

TEST_F(PasswordTest, BothRecordsAreCheckedPowerOnFirst) {
  start();
  plantSignatures(false, true);
  // One sound and one damaged record show that each is judged by itself: the first is kept and the
  // second cleared in the same call.
  plantRecord(kPowerOn, kSound);
  plantRecord(kAdmin, kBadChecksum);

  const CallOutput output = run([] { ValidateAllPasswords(&gTvxFn2NvramPpi); });

  const std::vector<std::string> log = {"ValidateAllPasswords: Checking Power-on password",
                                        kConfigurationValid,
                                        "ValidateAllPasswords: Checking Admin password",
                                        kChecksumBad,
                                        kConfigurationValid,
                                        "ValidatePassword: Clearing corrupted password (checksum)"};
  EXPECT_EQ(output.log, log);
  EXPECT_EQ(storedRecord(kPowerOn), kSound);
  EXPECT_EQ(storedRecord(kAdmin), Record{});
}

TEST_F(PasswordTest, EraseAllPasswordsZeroesTheRecordsAndNothingBetweenThem) {
  start();
  fill(kHidden, 0x60, 0xEE);

  call([] { EraseAllPasswords(&gTvxFn2NvramPpi); });

  // The gaps at 0x42 to 0x47, 0x4C to 0x4F and 0x54 to 0x5F must keep 0xEE, so an erase that ran
  // over the whole block in one go would fail here.
  std::vector<uint8_t> expected(0x60, 0xEE);
  std::fill_n(expected.begin(), 0x42, 0);      // both data blocks and both checksum bytes
  std::fill_n(expected.begin() + 0x48, 4, 0);  // power-on CRC-32
  std::fill_n(expected.begin() + 0x50, 4, 0);  // administrator CRC-32
  EXPECT_EQ(nvram(kHidden, 0x60), expected);
}

// A record placed where the window ends: the access is refused, reported,
// and the rest of the record is left.
TEST_F(PasswordTest, AccessFailuresAreReportedAndEndTheirStep) {
  start();
  plantSignatures(true, true);
  plantRecord(kPowerOn, kSound);

  // The 32 data bytes would end at 0xBFFF0 + 0x20 = 0xC0010, beyond the region's end at 0xC0000,
  // so the read of the data is what fails.
  const CallOutput unreadable =
      run([] { ValidatePassword(&gTvxFn2NvramPpi, 0xBFFF0, kHidden + 0x40, kHidden + 0x48); });
  // Only the last message is compared, which shows that nothing more is logged after the failure.
  EXPECT_EQ(unreadable.log.back(), "ValidatePassword: NVRAM access failed! Status = Invalid Parameter");
  EXPECT_EQ(storedRecord(kPowerOn), kSound);

  // The erase starts with the data block, so a refusal there must leave the checksum byte and the
  // CRC-32 as they were.
  const CallOutput dataRefused = run([] { ErasePassword(&gTvxFn2NvramPpi, 0xBFFF0, kHidden + 0x40, kHidden + 0x48); });
  EXPECT_EQ(dataRefused.log.back(), "ErasePassword: NVRAM access failed! Status= Invalid Parameter");
  EXPECT_EQ(storedRecord(kPowerOn), kSound) << "the checksum byte was erased after the data failed";

  // Now the last step fails: 0xBFFFE + 4 = 0xC0002. The data and the checksum byte are already
  // zero by then and are not restored, so only the old CRC-32 is left in the power-on record.
  const CallOutput crcRefused = run([] { ErasePassword(&gTvxFn2NvramPpi, kHidden, kHidden + 0x40, 0xBFFFE); });
  EXPECT_EQ(crcRefused.log.back(), "ErasePassword: NVRAM access failed! Status= Invalid Parameter");
  EXPECT_EQ(storedRecord(kPowerOn), withCrc(Record{}, kSound.crc));
}

// Every text a boot or a call produces: messages, assertions, the rendered
// reports; and the status codes' raw data.
struct Outputs {
  std::vector<std::string> texts;
  std::vector<std::vector<uint8_t>> data;
};

// Texts are taken from the record and also from both renderings of it, so a leak is caught even if
// a renderer adds it. The raw status-code data comes from the session's listener instead.
Outputs outputsOf(const sim::BootSession& session, const sim::BootRecord& record) {
  Outputs outputs;
  for (const sim::LoggedMessage& message : record.messages) outputs.texts.push_back(message.text);
  for (const sim::LoggedAssertion& assertion : record.asserts) {
    outputs.texts.push_back(assertion.file);
    outputs.texts.push_back(assertion.description);
  }
  const sim::RunReport report{"secrets", "<test>", {record}};
  outputs.texts.push_back(sim::renderText(report));
  outputs.texts.push_back(sim::renderJson(report).dump());
  for (const sim::StatusCodeReport& code : session.listener().statusCodes())
    if (code.data) outputs.data.push_back(code.data->bytes);
  return outputs;
}

// Fails for any byte of the password in a text, any four consecutive bytes
// of it in status-code data, or any of its words written in hex.
void expectNoTrace(const Outputs& outputs, const std::vector<uint8_t>& password) {
  // Overlapping words are taken at each start position, 29 for a 32-byte password, so a hex dump
  // is caught whatever its alignment.
  std::vector<std::string> hexWords;
  for (std::size_t i = 0; i + 4 <= password.size(); ++i) {
    uint32_t word = 0;
    // Gives the word as the host would load it: on a little-endian machine A1 AC B7 C2 becomes
    // "c2b7aca1". memcpy is needed because most start positions are not aligned.
    std::memcpy(&word, password.data() + i, 4);
    char text[9];
    std::snprintf(text, sizeof(text), "%08x", word);
    hexWords.push_back(text);
  }
  for (const std::string& text : outputs.texts) {
    std::string lower = text;
    // Lower case makes the hex search independent of how a message prints its digits. The byte
    // search below uses the unchanged text, since tolower may alter bytes above 0x7F in some
    // locales.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    // One matching byte is enough because password bytes all lie above 0x7F. For the same reason a
    // message with a non-ASCII character could fail this check without any leak.
    for (uint8_t byte : password) EXPECT_EQ(text.find(char(byte)), std::string::npos) << "byte " << int(byte);
    for (const std::string& word : hexWords) EXPECT_EQ(lower.find(word), std::string::npos) << word;
  }
  for (const std::vector<uint8_t>& bytes : outputs.data) {
    // Binary data may hold any single byte by chance, so here only a run of four counts.
    for (std::size_t i = 0; i + 4 <= password.size(); ++i) {
      auto found = std::search(bytes.begin(), bytes.end(), password.begin() + i, password.begin() + i + 4);
      EXPECT_EQ(found, bytes.end()) << "status-code data holds password bytes " << i << "-" << i + 3;
    }
  }
}

TEST_F(PasswordTest, NoPasswordByteReachesAnyOutputOfACall) {
  const std::vector<uint8_t> powerOn = secretPassword(0x21), admin = secretPassword(0x42);
  start();
  // Every message the records can produce: a CRC-32 rewritten, a record
  // cleared, the old-signature paths, the erase.
  const std::vector<std::pair<bool, bool>> signatures = {{true, true}, {true, false}, {false, false}};
  for (const auto& [oldSignature, newSignature] : signatures) {
    // Removes the signatures of the round before, because plantSignatures() doesn't clear any;
    // otherwise the second round would still find the manufacturer string.
    fill(0x4C, 4, 0);
    fill(kHidden + 0x100, 27, 0);
    plantSignatures(oldSignature, newSignature);
    // Both records are planted anew in each round, as the calls rewrite or erase them. The zero
    // CRC-32 leads to the rewriting path and the zero checksum byte to the clearing path.
    plantRecord(kPowerOn, withCrc(sealed(powerOn), 0));
    plantRecord(kAdmin, withChecksum(sealed(admin), 0));
    call([] { ValidateAllPasswords(&gTvxFn2NvramPpi); });
  }
  // The last round left neither signature and erased both records. Checking one record directly
  // now takes the path without signatures, which ValidateAllPasswords() avoids by erasing.
  plantRecord(kPowerOn, sealed(powerOn));
  call([] { validatePowerOn(); });

  const Outputs outputs = outputsOf(session(), record());
  // Keeps the search from passing merely because there was no text to look through.
  EXPECT_GT(outputs.texts.size(), 10u) << "the calls printed nothing to search";
  expectNoTrace(outputs, powerOn);
  expectNoTrace(outputs, admin);
}

TEST_F(PasswordTest, NoPasswordByteReachesAnyOutputOfABoot) {
  const std::vector<uint8_t> powerOn = secretPassword(0x21), admin = secretPassword(0x42);
  scenario.server.asic.resetSequence = 0x00;  // the first pass, which validates the records
  // Writes into the scenario and not through plant(), because these bytes must be in the NVRAM
  // before the server is first booted.
  auto place = [&](uint32_t offset, std::span<const uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(), scenario.server.nvram.begin() + offset);
  };
  // Both signatures are put in place, so that the records get checked one by one and not erased
  // unread.
  place(0x4C, std::vector<uint8_t>{'K', 'V', 'R', 0});
  const std::string_view manufacturer("Vantor Systems Corporation\0", 27);
  place(kHidden + 0x100, std::span(reinterpret_cast<const uint8_t*>(manufacturer.data()), manufacturer.size()));
  place(kHidden + 0x00, powerOn);
  place(kHidden + 0x20, admin);  // checksum byte and CRC-32 missing

  // The new variable already hides the member function of the same name in its own initialiser,
  // hence this->.
  const sim::BootRecord boot = this->boot();

  const Outputs outputs = outputsOf(session(), boot);
  expectNoTrace(outputs, powerOn);
  expectNoTrace(outputs, admin);
}

}  // namespace
}  // namespace tvx::test
