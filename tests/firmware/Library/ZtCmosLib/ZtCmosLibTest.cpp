// ZtCmosLib on the simulated CMOS: the checksum and a lost battery, the
// single-byte accessors and their banks, and the loading of the default
// image: which image by the user-defaults flag and the default-binary PCD,
// where in an area a record is found, what a load clears and keeps, and a
// record too long for the CMOS.
#include "tests/firmware/support/ModuleTest.h"

#include "sim/common/GuidText.h"

#include <Library/ZtCmosLib.h>

namespace tvx::test {
namespace {

// Three places where a default record may lie. The tests show area B used when its first byte is
// 1, area A when the default-binary PCD is set, and area C when neither applies.
constexpr uint64_t kAreaA = 0xFFD40000;
constexpr uint64_t kAreaB = 0xFFDA0000;
constexpr uint64_t kAreaC = 0xFF801000;
// One past the area's last byte.
constexpr uint64_t kAreaCEnd = kAreaC + 0xF000;
// The clock's fields and registers A and B, which no load may touch.
constexpr std::ptrdiff_t kClockBytes = 0x0C;

// Tests fill the scenario's CMOS and flash first. The first use of the server builds it from them,
// and from then on results are read through live().
class ZtCmosLibTest : public ModuleTest {
 protected:
  ZtCmosLibTest() {
    // The clock's registers as a running RTC leaves them.
    const uint8_t clock[] = {0x12, 0x00, 0x34, 0x00, 0x08, 0x00, 0x02, 0x15, 0x06, 0x25, 0x26, 0x02};
    std::copy(std::begin(clock), std::end(clock), cmos().begin());
    // The century byte, which lies apart from the other clock fields and is also expected to
    // survive a load.
    cmos()[0x32] = 0x20;
  }
  std::array<uint8_t, sim::kCmosSize>& cmos() { return scenario.server.cmos; }

  // A "$CMS" record with `count` default bytes first, first + 1, ...
  void putRecord(uint64_t address, uint16_t count, uint8_t first) {
    // The layout is the four signature bytes, a 16-bit count with its low byte first, then the
    // data. A count of 0x90 is stored as 0x90, 0x00.
    std::vector<uint8_t> record = {'$', 'C', 'M', 'S', static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8)};
    for (uint16_t i = 0; i < count; ++i) record.push_back(static_cast<uint8_t>(first + i));
    // The flash image starts at kFlashBase, so an address becomes an index by subtracting it.
    // Nothing keeps the record inside its area, which the placement tests rely on.
    std::copy(record.begin(), record.end(), scenario.server.flash.begin() + (address - sim::kFlashBase));
  }
  // Builds the server: scenario edits must come first.
  void setDefaultBinaryPresent(bool present) {
    const EFI_GUID space = *sim::parseGuid("90F18F25-4C98-5851-A176-6F8D7E1B36AA");
    session().pcds().define(space, 0xA000000E, sim::PcdType::Boolean, present ? 1 : 0);
  }
  EFI_STATUS checksum() {
    EFI_STATUS Status = EFI_SUCCESS;
    call([&] { Status = ChecksumZtCmos(); });
    return Status;
  }
  EFI_STATUS loadDefaults() {
    EFI_STATUS Status = EFI_SUCCESS;
    call([&] { Status = LoadCmosDefaults(); });
    return Status;
  }
  // The running server's CMOS. cmos() is only the starting image, so results must be read from
  // here.
  std::span<uint8_t> live() { return server().cmos(); }
};

struct ChecksumCase {
  const char* name;
  // May be shorter than the range that is summed; the bytes not given stay 0.
  std::vector<uint8_t> settings;  // from CMOS 0x10
  uint8_t high;                   // CMOS 0x2E
  uint8_t low;                    // CMOS 0x2F
  EFI_STATUS status;
};

class CmosChecksumTest : public ZtCmosLibTest, public ::testing::WithParamInterface<ChecksumCase> {};

TEST_P(CmosChecksumTest, TheSumOfTheSettingsIsComparedWithHighAndLowByte) {
  // Thirty bytes from 0x10 end at 0x2D, just below the stored checksum.
  std::copy(GetParam().settings.begin(), GetParam().settings.end(), cmos().begin() + 0x10);
  cmos()[0x2E] = GetParam().high;
  cmos()[0x2F] = GetParam().low;
  EXPECT_EQ(checksum(), GetParam().status);
  EXPECT_TRUE(logHas(record(), "ChecksumZtCmos "));
}

// Eighteen 0xFF and one 0x46 make 0x1234; 0x2D is the last byte summed.
std::vector<uint8_t> sum1234() {
  // 18 * 0xFF is 0x11EE, and adding 0x46 gives 0x1234. With the 0x46 in the last place, a sum that
  // stopped one byte early would come out wrong.
  std::vector<uint8_t> settings(30, 0);
  std::fill_n(settings.begin(), 18, 0xFF);
  settings[29] = 0x46;
  return settings;
}

// The swapped case pins the byte order, high byte at 0x2E and low byte at 0x2F. Unequal halves are
// needed for that, which the all-zero case could not show.
INSTANTIATE_TEST_SUITE_P(Settings, CmosChecksumTest,
                         ::testing::Values(ChecksumCase{"AllZero", {}, 0x00, 0x00, EFI_SUCCESS},
                                           ChecksumCase{"Sum1234", sum1234(), 0x12, 0x34, EFI_SUCCESS},
                                           ChecksumCase{"BytesSwapped", sum1234(), 0x34, 0x12, EFI_VOLUME_CORRUPTED},
                                           ChecksumCase{"OneOff", sum1234(), 0x12, 0x35, EFI_VOLUME_CORRUPTED}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(ZtCmosLibTest, ALostBatteryIsRecordedAndFailsTheCheck) {
  scenario.server.rtc.batteryLost = true;
  // 0x42 has bit 0 clear and others set, so the 0x43 expected below shows that the bit is added
  // and its neighbours are kept.
  scenario.server.nvram[0x6B] = 0x42;

  EXPECT_EQ(checksum(), EFI_VOLUME_CORRUPTED) << "even with a checksum that matches";

  EXPECT_EQ(server().nvram()[0x6B], 0x43);
  EXPECT_TRUE(logHas(record(), "SetRtcPowerLostBit: Battery power lost!"));
}

TEST_F(ZtCmosLibTest, WritesInsideTheSettingsKeepTheChecksumAndOthersLeaveIt) {
  // A checksum that does not match, on purpose: if the write to 0x40 recomputed it, these two
  // bytes would change.
  cmos()[0x2E] = 0xDE;
  cmos()[0x2F] = 0xAD;
  call([] { WriteCmosAndUpdateChecksum(0x40, 0x77); });
  EXPECT_EQ(live()[0x40], 0x77);
  EXPECT_EQ(live()[0x2E], 0xDE);
  EXPECT_EQ(live()[0x2F], 0xAD);
  EXPECT_EQ(checksum(), EFI_VOLUME_CORRUPTED);

  // 0x20 lies within the summed range 0x10 to 0x2D. It is the only byte there that is not zero, so
  // the new checksum is 0x005A, and the mismatch from above is gone.
  call([] { WriteCmosAndUpdateChecksum(0x20, 0x5A); });
  EXPECT_EQ(live()[0x20], 0x5A);
  EXPECT_EQ(live()[0x2E], 0x00);
  EXPECT_EQ(live()[0x2F], 0x5A);
  EXPECT_EQ(checksum(), EFI_SUCCESS);

  // The checksum's own high byte also triggers the recomputation, which replaces the 0x99 straight
  // away, as the sum is still 0x005A.
  call([] { WriteCmosAndUpdateChecksum(0x2E, 0x99); });
  EXPECT_EQ(live()[0x2E], 0x00) << "the high byte written is recomputed at once";
  EXPECT_TRUE(logHas(record(), "WriteCmos: CMOS[0x20] = 0x5a"));
}

TEST_F(ZtCmosLibTest, ReadCmosPicksTheBankByIndexAndRefusesFeAndFf) {
  // The upper bank follows the lower 0x80 bytes in the array, so this is the byte that index 0x90
  // reads.
  cmos()[0x80 + 0x10] = 0x61;
  AccessRecorder accesses;
  observe(accesses);
  // The two 0xEE values mark outputs for the refused indexes; a refused read has to leave its
  // output alone.
  UINT8 Values[4] = {0, 0, 0xEE, 0xEE};
  EFI_STATUS Statuses[4] = {};

  call([&] {
    Statuses[0] = ReadCmos(0x0D, &Values[0]);
    Statuses[1] = ReadCmos(0x90, &Values[1]);
    Statuses[2] = ReadCmos(0xFE, &Values[2]);
    Statuses[3] = ReadCmos(0xFF, &Values[3]);
  });

  EXPECT_EQ(Statuses[0], EFI_SUCCESS);
  EXPECT_EQ(Values[0], 0x80) << "register D: battery fine";
  EXPECT_EQ(Statuses[1], EFI_SUCCESS);
  EXPECT_EQ(Values[1], 0x61);
  EXPECT_EQ(Statuses[2], EFI_NOT_FOUND);
  EXPECT_EQ(Statuses[3], EFI_NOT_FOUND);
  EXPECT_EQ(Values[2], 0xEE);
  using Io = std::tuple<sim::AccessKind, uint64_t, uint64_t>;
  // Indexes below 0x80 use the port pair 0x70 and 0x71, the others 0x72 and 0x73. 0x90 is sent as
  // it is, not reduced to 0x10.
  const std::vector<Io> expected = {{sim::AccessKind::IoWrite, 0x70, 0x0D},
                                    {sim::AccessKind::IoRead, 0x71, 0x80},
                                    {sim::AccessKind::IoWrite, 0x72, 0x90},
                                    {sim::AccessKind::IoRead, 0x73, 0x61}};
  EXPECT_EQ(accesses.io(), expected) << "the index goes out unchanged; 0xFE and 0xFF read nothing";
}

struct ImageCase {
  const char* name;
  // 1 asks for the user defaults; the cases use 0xFF, the value of erased flash, for no such
  // request.
  uint8_t userDefaultsFlag;  // first byte of area B
  bool defaultBinary;        // PCD 0xA000000E
  bool recordInB;
  EFI_STATUS status;
  // Expected CMOS 0x10, 0x17, 0x18 and 0x2D after the load (0x2E and 0x2F
  // end up holding the checksum).
  std::array<uint8_t, 4> settings;
};

class CmosImageTest : public ZtCmosLibTest, public ::testing::WithParamInterface<ImageCase> {};

TEST_P(CmosImageTest, TheFlagAndThePcdChooseTheImages) {
  // A: 32 bytes from 0xA0; B (at an odd offset): 8 bytes from 0xB0; C: 32 from 0xC0.
  putRecord(kAreaA + 0x10, 0x20, 0xA0);
  if (GetParam().recordInB) putRecord(kAreaB + 0x101, 0x08, 0xB0);
  putRecord(kAreaC + 0x3, 0x20, 0xC0);
  scenario.server.flash[kAreaB - sim::kFlashBase] = GetParam().userDefaultsFlag;
  // Filled with values other than zero, so a byte that the load clears can be told from one it
  // leaves.
  for (std::size_t i = 0x0E; i < 0x80; ++i) cmos()[i] = 0x55;
  // The loop above overwrote the century, so it is put back.
  cmos()[0x32] = 0x20;
  for (std::size_t i = 0x80; i < 0x100; ++i) cmos()[i] = 0x66;
  // Comes after the last scenario edit, since it builds the server.
  setDefaultBinaryPresent(GetParam().defaultBinary);
  const std::vector<uint8_t> clock(cmos().begin(), cmos().begin() + kClockBytes);

  EXPECT_EQ(loadDefaults(), GetParam().status);

  const std::array<uint8_t, 4> settings = {live()[0x10], live()[0x17], live()[0x18], live()[0x2D]};
  EXPECT_EQ(settings, GetParam().settings);
  EXPECT_EQ(live()[0x0E], 0x00);
  EXPECT_EQ(live()[0x0F], 0x00);
  // After a load 0x30 and 0x31 repeat 0x17 and 0x18, whichever image those came from.
  EXPECT_EQ(live()[0x30], live()[0x17]);
  EXPECT_EQ(live()[0x31], live()[0x18]);
  EXPECT_EQ(live()[0x32], 0x20) << "the century survives";
  for (std::size_t i = 0x33; i < 0x80; ++i) ASSERT_EQ(live()[i], 0x00) << "CMOS " << std::hex << i;
  for (std::size_t i = 0x80; i < 0x100; ++i) ASSERT_EQ(live()[i], 0x00) << "upper bank " << std::hex << i;
  EXPECT_EQ(std::vector<uint8_t>(live().begin(), live().begin() + kClockBytes), clock) << "the RTC registers are left";
  // Holds even when the load returned EFI_NOT_FOUND for the second image, because the first one
  // was loaded and summed.
  EXPECT_EQ(checksum(), EFI_SUCCESS);
}

// With both images, 0x10 and 0x17 come from B as 0xB0 and 0xB7, while 0x18 and 0x2D keep A's 0xA8
// and 0xA0 + 0x1D = 0xBD. With B alone the last two stay at the 0x55 fill, so a load does not
// clear the settings that its record leaves out.
INSTANTIATE_TEST_SUITE_P(Choice, CmosImageTest,
                         ::testing::Values(
                             // A then B: B's eight bytes over A's first eight.
                             ImageCase{
                                 "UserDefaultsOverDefaultBinary", 1, true, true, EFI_SUCCESS, {0xB0, 0xB7, 0xA8, 0xBD}},
                             ImageCase{"UserDefaults", 1, false, true, EFI_SUCCESS, {0xB0, 0xB7, 0x55, 0x55}},
                             ImageCase{"DefaultBinary", 0xFF, true, true, EFI_SUCCESS, {0xA0, 0xA7, 0xA8, 0xBD}},
                             ImageCase{"FactoryDefaults", 0xFF, false, true, EFI_SUCCESS, {0xC0, 0xC7, 0xC8, 0xDD}},
                             // The second image missing: the first stays loaded.
                             ImageCase{"UserDefaultsMissing", 1, true, false, EFI_NOT_FOUND, {0xA0, 0xA7, 0xA8, 0xBD}}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(ZtCmosLibTest, WithoutAnImageOnlyTheAlwaysClearedBytesChange) {
  // Each byte holds its own index, so a byte that moved or was cleared shows up in the comparison.
  for (std::size_t i = 0; i < 0x100; ++i) cmos()[i] = static_cast<uint8_t>(i);
  cmos()[0x0A] = 0x00;  // clock stopped: its fields stay put
  std::array<uint8_t, sim::kCmosSize> expected = cmos();
  expected[0x0D] = 0x80;  // register D
  // The only bytes cleared when no record is found. The rest of 0x34 to 0x7F, the upper bank and
  // the stored checksum keep their values, unlike after a load.
  expected[0x0E] = expected[0x0F] = expected[0x33] = 0;
  setDefaultBinaryPresent(false);

  EXPECT_EQ(loadDefaults(), EFI_NOT_FOUND);

  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), live().begin()));
}

struct PlacementCase {
  const char* name;
  uint64_t address;
  bool found;
};

class CmosRecordPlacementTest : public ZtCmosLibTest, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(CmosRecordPlacementTest, ARecordIsFoundAtAnyByteWhollyInsideItsArea) {
  putRecord(GetParam().address, 2, 0x71);
  // With the PCD off and no user-defaults flag set, area C is the one searched.
  setDefaultBinaryPresent(false);
  EXPECT_EQ(loadDefaults(), GetParam().found ? EFI_SUCCESS : EFI_NOT_FOUND);
  // Compares two truth values, so a record that must not be found must also leave no trace in the
  // first setting.
  EXPECT_EQ(live()[0x10] == 0x71, GetParam().found);
}

// The rule applies to the four signature bytes. At kAreaCEnd - 4 they just fit and the record
// loads, although its count and data lie past the area; at kAreaCEnd - 2 only "$C" is inside. At
// offset 0xFE the signature runs over the 0x100 boundary, so a search that looked at each chunk
// alone would miss it.
INSTANTIATE_TEST_SUITE_P(AreaC, CmosRecordPlacementTest,
                         ::testing::Values(PlacementCase{"OddOffset", kAreaC + 0x3, true},
                                           PlacementCase{"AcrossAReadChunk", kAreaC + 0xFE, true},
                                           PlacementCase{"LastFourBytes", kAreaCEnd - 4, true},
                                           PlacementCase{"RunsPastTheEnd", kAreaCEnd - 2, false},
                                           PlacementCase{"BeforeTheArea", kAreaC - 6, false}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(ZtCmosLibTest, ARecordLongerThanTheCmosStopsAtItsLastByte) {
  // The count is 0x90 = 144 bytes, but from 0x10 to 0x7F there is room for only 0x70 = 112.
  putRecord(kAreaC, 0x90, 0x01);  // 0x70 bytes would fill CMOS 0x10-0x7F
  setDefaultBinaryPresent(false);
  const std::vector<uint8_t> clock(cmos().begin(), cmos().begin() + kClockBytes);

  EXPECT_EQ(loadDefaults(), EFI_SUCCESS);

  EXPECT_EQ(std::vector<uint8_t>(live().begin(), live().begin() + kClockBytes), clock)
      << "bytes past 0x7F would wrap onto the clock";
  EXPECT_EQ(live()[0x10], 0x01);
  // The byte at 0x2D is the record's thirtieth, 0x01 + 0x1D = 0x1E, so the part that fits is
  // loaded in place and the checksum is then made over it.
  EXPECT_EQ(live()[0x2D], 0x1E);
  EXPECT_EQ(checksum(), EFI_SUCCESS);
  EXPECT_TRUE(logHas(record(), "LoadCmosDefaults: the default record holds 144 bytes; only 112 fit"));
}

}  // namespace
}  // namespace tvx::test
