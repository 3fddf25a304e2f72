// ZtSystemTimeLib on the simulated RTC: what the constructor makes of each
// reading (valid, invalid, 12-hour, binary), the registers it leaves, an RTC
// without battery or stuck in an update, the index port's NMI bit, the
// order RtcSetTime writes in, and the calendar checks.
#include "tests/firmware/support/ModuleTest.h"

#include "sim/devices/CmosRtc.h"

#include <Library/ZtSystemTimeLib.h>

namespace tvx::test {
namespace {

// Drives the RTC library's constructor and its read, write, set and check functions on a simulated
// server, then compares CMOS registers, the decoded date and recorded port accesses with expected
// values. A test fills the scenario's CMOS bytes first, makes its firmware calls through call(),
// and then reads the live server through rtc() and date(). The scenario has to be filled before
// the server is used, because those two helpers look at the server and not at the scenario. Where
// the access list matters, the recorder is attached just before the firmware call, so setup
// accesses stay out of it.
constexpr auto R = sim::AccessKind::IoRead;
constexpr auto W = sim::AccessKind::IoWrite;
using Io = std::tuple<sim::AccessKind, uint64_t, uint64_t>;

// The RTC fields as read: seconds, minutes, hours, day, month, year, century.
struct Reading {
  // Raw register bytes, filled by position. Their meaning depends on register B: the same hour can
  // be 0x13, 0x81 or 13.
  uint8_t second, minute, hour, day, month, year, century;
};

class ZtSystemTimeTest : public ModuleTest {
 protected:
  // The time fields are not contiguous: 0x01, 0x03 and 0x05 hold the alarm and 0x06 the weekday,
  // which stay as the scenario has them. Register B is set along with the fields because it
  // decides how they are decoded.
  void setReading(uint8_t registerB, const Reading& r) {
    std::array<uint8_t, sim::kCmosSize>& cmos = scenario.server.cmos;
    cmos[0x00] = r.second;
    cmos[0x02] = r.minute;
    cmos[0x04] = r.hour;
    cmos[0x07] = r.day;
    cmos[0x08] = r.month;
    cmos[0x09] = r.year;
    cmos[0x32] = r.century;
    cmos[0x0B] = registerB;
  }
  // Status starts as success, so a test that expects EFI_DEVICE_ERROR can pass only if the
  // constructor returned it.
  EFI_STATUS construct() {
    EFI_STATUS Status = EFI_SUCCESS;
    call([&] { Status = SystemTimeLibConstructor(nullptr, session().pei().services()); });
    return Status;
  }
  // A view of the running server's registers, so it shows what the module wrote and not what
  // setReading() put in the scenario.
  std::span<uint8_t> rtc() { return server().cmos(); }
  // Gives "none" when the RTC has no date to offer, as after a lost battery, so tests can compare
  // plain text.
  std::string date() {
    std::optional<sim::RtcDateTime> when = server().rtc().dateTime();
    return when ? sim::CmosRtc::isoText(*when) : "none";
  }
};

// The hours register is expected separately because the decoded date reads the same whether the
// RTC counts in 12 or 24 hours.
struct ReadingCase {
  const char* name;
  uint8_t registerB;
  Reading reading;
  const char* date;  // what the RTC holds afterwards
  uint8_t hour;      // its hours register afterwards (24-hour BCD)
};

class RtcReadingTest : public ZtSystemTimeTest, public ::testing::WithParamInterface<ReadingCase> {};

TEST_P(RtcReadingTest, TheConstructorKeepsAValidDateAndReplacesAnInvalidOne) {
  setReading(GetParam().registerB, GetParam().reading);

  // Replacing an invalid date still counts as success; only an RTC that cannot be used makes the
  // constructor fail.
  EXPECT_EQ(construct(), EFI_SUCCESS);

  EXPECT_EQ(date(), GetParam().date);
  EXPECT_EQ(rtc()[0x04], GetParam().hour);
  EXPECT_EQ(rtc()[0x0B], 0x02) << "24-hour BCD, updates running";
  // 0x26 is divider 010, which lets the clock run, with rate 6; the update-in-progress bit 7 is
  // clear.
  EXPECT_EQ(rtc()[0x0A], 0x26);
}

// In register B, bit 1 selects 24-hour counting and bit 2 binary fields; with both clear the RTC
// counts in 12-hour BCD.
constexpr uint8_t kBcd24 = 0x02;
constexpr uint8_t kBcd12 = 0x00;
constexpr uint8_t kBinary24 = 0x06;

// In 12-hour mode bit 7 of the hour means PM: 0x92 is 12 PM and becomes 0x12, 0x12 is 12 AM and
// becomes 0x00, and 0x81 is 1 PM and becomes 0x13. 0x1A and 0xA0 fail because a nibble above 9 is
// no BCD digit. The century stays BCD even in the binary case: 0x19 with year 99 gives 1999.
INSTANTIATE_TEST_SUITE_P(
    Readings, RtcReadingTest,
    ::testing::Values(
        ReadingCase{"Valid", kBcd24, {0x09, 0x05, 0x13, 0x29, 0x02, 0x24, 0x20}, "2024-02-29T13:05:09", 0x13},
        ReadingCase{"February30", kBcd24, {0x00, 0x00, 0x10, 0x30, 0x02, 0x16, 0x20}, "2001-01-01T00:00:00", 0x00},
        ReadingCase{"YearNotBcd", kBcd24, {0x00, 0x00, 0x10, 0x01, 0x01, 0x1A, 0x20}, "2001-01-01T00:00:00", 0x00},
        ReadingCase{"CenturyNotBcd", kBcd24, {0x00, 0x00, 0x10, 0x01, 0x01, 0x24, 0xA0}, "2001-01-01T00:00:00", 0x00},
        ReadingCase{"Year1899", kBcd24, {0x59, 0x59, 0x23, 0x31, 0x12, 0x99, 0x18}, "2001-01-01T00:00:00", 0x00},
        ReadingCase{"AllZero", kBcd24, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, "2001-01-01T00:00:00", 0x00},
        ReadingCase{"TwelvePm", kBcd12, {0x00, 0x30, 0x92, 0x04, 0x07, 0x25, 0x20}, "2025-07-04T12:30:00", 0x12},
        ReadingCase{"TwelveAm", kBcd12, {0x00, 0x30, 0x12, 0x04, 0x07, 0x25, 0x20}, "2025-07-04T00:30:00", 0x00},
        ReadingCase{"OnePm", kBcd12, {0x00, 0x30, 0x81, 0x04, 0x07, 0x25, 0x20}, "2025-07-04T13:30:00", 0x13},
        ReadingCase{"Binary", kBinary24, {59, 58, 23, 31, 12, 99, 0x19}, "1999-12-31T23:58:59", 0x23}),
    [](const auto& test) { return std::string(test.param.name); });

// From 0xFF only 0x20, the alarm interrupt enable, survives, and 0x02 for 24-hour mode is set,
// which gives 0x22.
TEST_F(ZtSystemTimeTest, RegisterAIsResetAndRegisterBKeepsOnlyTheAlarmEnable) {
  setReading(0xFF, {59, 58, 23, 31, 12, 99, 0x19});  // SET, every interrupt, binary, 24-hour, DST
  scenario.server.cmos[0x0A] = 0x70;                 // divider held in reset

  EXPECT_EQ(construct(), EFI_SUCCESS);

  EXPECT_EQ(rtc()[0x0A], 0x26);
  EXPECT_EQ(rtc()[0x0B], 0x22);
  EXPECT_EQ(date(), "1999-12-31T23:58:59") << "read in binary, written back in BCD";
  // 59 went in as binary 0x3B and comes out as BCD 0x59, so the fields were converted along with
  // the mode bit.
  EXPECT_EQ(rtc()[0x00], 0x59);
}

TEST_F(ZtSystemTimeTest, AnRtcThatLostItsBatteryIsNeitherReadNorWritten) {
  scenario.server.rtc.batteryLost = true;
  // An all-zero date would be replaced on a working RTC, so the unchanged registers show that the
  // constructor stopped before judging it.
  setReading(kBcd12, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
  AccessRecorder accesses;
  observe(accesses);

  EXPECT_EQ(construct(), EFI_DEVICE_ERROR);

  EXPECT_EQ(date(), "none");
  EXPECT_EQ(rtc()[0x0B], kBcd12);
  // Register A written, B and C read, D written, D read: nothing else.
  std::vector<uint64_t> indexes;
  for (const auto& [kind, port, value] : accesses.io()) {
    // Bit 7 of the index port is the NMI mask and not part of the register number, so it is
    // removed before comparing.
    if (kind == W && port == 0x74) indexes.push_back(value & 0x7F);
  }
  EXPECT_EQ(indexes, (std::vector<uint64_t>{0x0A, 0x0B, 0x0C, 0x0D, 0x0D}));
}

TEST_F(ZtSystemTimeTest, AnUpdateThatNeverEndsIsGivenUpAfterTheTimeOut) {
  scenario.server.rtc.stuckInUpdate = true;
  // February 30 makes a missed time-out visible: had the constructor gone on, the day register
  // would hold 0x01 instead of 0x30.
  setReading(kBcd24, {0x00, 0x00, 0x10, 0x30, 0x02, 0x16, 0x20});  // invalid, but never read
  AccessRecorder waits;
  observe(waits);

  EXPECT_EQ(construct(), EFI_DEVICE_ERROR);

  // The time-out is the module's own waits; the clock also counts the polls.
  const uint64_t waited = waits.waitedMicroseconds();
  // The window is 100 ms plus 10 microseconds, so both giving up early and waiting noticeably
  // longer fail.
  EXPECT_GE(waited, 100'000u);
  EXPECT_LE(waited, 100'010u);
  EXPECT_EQ(rtc()[0x07], 0x30) << "the invalid date stays: nothing was written";
}

TEST_F(ZtSystemTimeTest, TheIndexPortKeepsItsNmiMask) {
  AccessRecorder accesses;
  // Sets the NMI bit before the recorder is attached, so this write is not in the expected list.
  call([&] { session().machine().ioWrite(0x74, 1, 0x80); });
  observe(accesses);

  call([] {
    RtcRead(0x0B);
    RtcWrite(0x01, 0x44);
  });

  // The index port is read before each selection to carry bit 7 over: 0x80 with register 0x0B
  // gives 0x8B, then 0x8B with register 0x01 gives 0x81. The old register number must be dropped,
  // since merging it would give 0x8B again and select the wrong register.
  const std::vector<Io> expected = {
      {R, 0x74, 0x80}, {W, 0x74, 0x8B}, {R, 0x71, 0x02},  // the default server: 24-hour BCD
      {R, 0x74, 0x8B}, {W, 0x74, 0x81}, {W, 0x71, 0x44}};
  EXPECT_EQ(accesses.io(), expected);
  EXPECT_EQ(rtc()[0x01], 0x44);
}

TEST_F(ZtSystemTimeTest, RtcSetTimeWritesTheFieldsInOrderWithUpdatesHalted) {
  // Register B is 0, so RtcSetTime has to write in the 12-hour BCD format it finds there.
  setReading(kBcd12, {});
  scenario.server.cmos[0x0A] = 0x26;
  EFI_TIME Time = {2023, 11, 5, 21, 7, 3, 0, 0, EFI_UNSPECIFIED_TIMEZONE, 0, 0};
  AccessRecorder accesses;
  observe(accesses);
  EFI_STATUS Status = EFI_DEVICE_ERROR;

  call([&] { Status = RtcSetTime(&Time); });

  EXPECT_EQ(Status, EFI_SUCCESS);
  // Each write to the data port, with the register the index selected.
  std::vector<std::pair<uint64_t, uint64_t>> writes;
  // A data write does not name its register, so the last index selected is remembered and paired
  // with it.
  uint64_t index = 0;
  for (const auto& [kind, port, value] : accesses.io()) {
    if (kind == W && port == 0x74) index = value & 0x7F;
    if (kind == W && port == 0x71) writes.emplace_back(index, value);
  }
  // SET goes in first so that the clock cannot tick between two fields and mix old and new time;
  // the last write clears it and restores the old mode. 21:07 gives hour 21 - 12 = 9 with the PM
  // bit, 0x89, and 2023 is split into year 0x23 and century 0x20.
  const std::vector<std::pair<uint64_t, uint64_t>> expected = {{0x0B, 0x80},  // SET
                                                               {0x00, 0x03}, {0x02, 0x07}, {0x04, 0x89}, {0x07, 0x05},
                                                               {0x08, 0x11}, {0x09, 0x23}, {0x32, 0x20},  // century
                                                               {0x0B, 0x00}};
  EXPECT_EQ(writes, expected) << "12-hour BCD: 21:07 is 9 PM";
  EXPECT_EQ(date(), "2023-11-05T21:07:03");
}

TEST_F(ZtSystemTimeTest, RtcSetTimeRefusesAnInvalidTimeBeforeAnyAccess) {
  EFI_TIME Time = {2023, 2, 29, 0, 0, 0, 0, 0, EFI_UNSPECIFIED_TIMEZONE, 0, 0};
  AccessRecorder accesses;
  observe(accesses);
  EFI_STATUS Status = EFI_SUCCESS;

  call([&] { Status = RtcSetTime(&Time); });

  EXPECT_EQ(Status, EFI_INVALID_PARAMETER);
  // The check comes before SET, so a refused time cannot leave the clock halted.
  EXPECT_TRUE(accesses.io().empty());
}

struct FieldsCase {
  const char* name;
  // Filled by position: year, month, day, hour, minute, second, padding, nanosecond, time zone,
  // daylight, padding.
  EFI_TIME time;
  bool valid;
};

class RtcFieldsTest : public ZtSystemTimeTest, public ::testing::WithParamInterface<FieldsCase> {};

TEST_P(RtcFieldsTest, OnlyARealDateAndTimeIsValid) {
  EFI_TIME Time = GetParam().time;
  EFI_STATUS Status = EFI_DEVICE_ERROR;
  // This check answers with a status and not a BOOLEAN, so an invalid time is
  // EFI_INVALID_PARAMETER here.
  call([&] { Status = RtcTimeFieldsValid(&Time); });
  EXPECT_EQ(Status, GetParam().valid ? EFI_SUCCESS : EFI_INVALID_PARAMETER);
  EXPECT_TRUE(record().asserts.empty()) << "the month is checked before the day needs it";
}

// The unspecified zone is 0x7FF, or 2047, which lies outside -1440 to 1440, so the check has to
// accept it as a special value.
constexpr INT16 kNoZone = EFI_UNSPECIFIED_TIMEZONE;

// 2000 is a leap year because 400 divides it, while 1900 is divided by 100 only. Zones are
// minutes, a day at most either way, so -1440 passes and 1441 fails. Daylight has two defined
// bits, so 3 passes and 4 fails.
INSTANTIATE_TEST_SUITE_P(
    Calendar, RtcFieldsTest,
    ::testing::Values(FieldsCase{"LeapDay2000", {2000, 2, 29, 0, 0, 0, 0, 0, kNoZone, 0, 0}, true},
                      FieldsCase{"NoLeapDay1900", {1900, 2, 29, 0, 0, 0, 0, 0, kNoZone, 0, 0}, false},
                      FieldsCase{"LeapDay2024", {2024, 2, 29, 0, 0, 0, 0, 0, kNoZone, 0, 0}, true},
                      FieldsCase{"NoLeapDay2023", {2023, 2, 29, 0, 0, 0, 0, 0, kNoZone, 0, 0}, false},
                      FieldsCase{"April31", {2023, 4, 31, 0, 0, 0, 0, 0, kNoZone, 0, 0}, false},
                      FieldsCase{"LastSecondOf9999", {9999, 12, 31, 23, 59, 59, 0, 999999999, kNoZone, 0, 0}, true},
                      FieldsCase{"Year1899", {1899, 12, 31, 0, 0, 0, 0, 0, kNoZone, 0, 0}, false},
                      FieldsCase{"Month13", {2023, 13, 1, 0, 0, 0, 0, 0, kNoZone, 0, 0}, false},
                      FieldsCase{"Month0", {2023, 0, 1, 0, 0, 0, 0, 0, kNoZone, 0, 0}, false},
                      FieldsCase{"Day0", {2023, 1, 0, 0, 0, 0, 0, 0, kNoZone, 0, 0}, false},
                      FieldsCase{"Hour24", {2023, 1, 1, 24, 0, 0, 0, 0, kNoZone, 0, 0}, false},
                      FieldsCase{"Nanosecond1e9", {2023, 1, 1, 0, 0, 0, 0, 1000000000, kNoZone, 0, 0}, false},
                      FieldsCase{"ZoneWest", {2023, 1, 1, 0, 0, 0, 0, 0, -1440, 0, 0}, true},
                      FieldsCase{"ZoneTooFarEast", {2023, 1, 1, 0, 0, 0, 0, 0, 1441, 0, 0}, false},
                      FieldsCase{"DaylightBits", {2023, 1, 1, 0, 0, 0, 0, 0, kNoZone, 3, 0}, true},
                      FieldsCase{"DaylightUnknownBit", {2023, 1, 1, 0, 0, 0, 0, 0, kNoZone, 4, 0}, false}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(ZtSystemTimeTest, DayValidAssertsAMonthOutOfRangeAndSaysNo) {
  EFI_TIME Time = {2023, 13, 1, 0, 0, 0, 0, 0, kNoZone, 0, 0};
  BOOLEAN Valid = TRUE;
  // Calling DayValid directly bypasses the month check that RtcTimeFieldsValid makes first. The
  // assertion does not end the call here, so the function must also return FALSE by itself.
  call([&] { Valid = DayValid(&Time); });
  EXPECT_FALSE(Valid);
  EXPECT_TRUE(assertedWith(record(), "Time->Month <=12"));
  EXPECT_EQ(record().asserts.front().file, "Library/ZtSystemTimeLib/Pei/ZtSystemTime.cpp");
}

}  // namespace
}  // namespace tvx::test
