// CmosRtc: two banks behind index/data pairs, index masking and the 0x74
// alias, and the clock: counting the machine's virtual time with the
// hardware's carries in each format, SET and the divider, the update
// window, registers C and D, and the date it reports.
#include "sim/devices/CmosRtc.h"

#include <gtest/gtest.h>

#include <string>

namespace tvx::sim {
namespace {

// A machine whose virtual time may run for days.
constexpr MachineLimits kLongRun{~uint64_t{0} >> 2, ~uint64_t{0} >> 2};

// Gives each of the 256 bytes a different value, so a read from the wrong bank or offset cannot
// match by chance: byte 0x0E holds 0xAB.
std::array<uint8_t, kCmosSize> pattern() {
  std::array<uint8_t, kCmosSize> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i ^ 0xA5);
  return bytes;
}

// Port 0x72 adds 0x80 to the masked index, so index 0x00 there reaches byte 0x80 and index 0xFF
// reaches 0xFF, while 0x8E on port 0x70 reaches 0x0E. The index port still reads back all eight
// bits as written.
TEST(CmosRtc, BanksAreSelectedByTheLowSevenIndexBits) {
  Machine machine;
  CmosRtc cmos(pattern(), {}, machine);
  struct Case {
    uint16_t indexPort;
    uint8_t index;
    std::size_t byte;  // into the 256 bytes
  };
  const Case cases[] = {
      {0x70, 0x0E, 0x0E}, {0x70, 0x8E, 0x0E},  // bit 7 is the NMI mask
      {0x74, 0x8E, 0x0E},                      // the chipset's alias of the same index
      {0x70, 0x7F, 0x7F}, {0x72, 0x80, 0x80},  // the upper bank's debug-mode byte
      {0x72, 0x00, 0x80}, {0x72, 0xFF, 0xFF},
  };
  for (const Case& c : cases) {
    cmos.ioWrite(c.indexPort, 1, c.index);
    EXPECT_EQ(cmos.ioRead(c.indexPort, 1), c.index) << "index reads back";
    // The data port is the one after the index port, which makes it 0x75 for the 0x74 alias.
    EXPECT_EQ(cmos.ioRead(c.indexPort + 1, 1), pattern()[c.byte]) << std::hex << c.indexPort << " " << +c.index;
    cmos.ioWrite(c.indexPort + 1, 1, 0x3C);
    EXPECT_EQ(cmos.bytes()[c.byte], 0x3C);
    // Puts the pattern back, because several cases land on the same byte (0x0E three times, 0x80
    // twice) and each expects to read the original value.
    cmos.bytes()[c.byte] = pattern()[c.byte];
  }
}

TEST(CmosRtc, BanksHaveIndependentIndexesAndResetKeepsContents) {
  Machine machine;
  CmosRtc cmos(pattern(), {}, machine);
  cmos.ioWrite(0x70, 2, 0x4210);  // index 0x10, then data 0x42 on 0x71
  // Selects the same low seven bits, 0x10, in the upper bank; the lower bank's index and data must
  // not move.
  cmos.ioWrite(0x72, 1, 0x90);
  cmos.ioWrite(0x73, 1, 0x77);
  EXPECT_EQ(cmos.bytes()[0x10], 0x42);
  EXPECT_EQ(cmos.bytes()[0x90], 0x77);
  EXPECT_EQ(cmos.ioRead(0x70, 1), 0x10u);
  EXPECT_EQ(cmos.ioRead(0x74, 1), 0x10u) << "0x74 reads the same index";
  EXPECT_EQ(cmos.ioRead(0x71, 1), 0x42u);
  // Clears both indexes; the stored bytes survive, as battery-backed memory does.
  cmos.reset();
  EXPECT_EQ(cmos.ioRead(0x70, 1), 0u);
  EXPECT_EQ(cmos.ioRead(0x72, 1), 0u);
  EXPECT_EQ(cmos.bytes()[0x10], 0x42);
}

// The clock's fields in register order: seconds, minutes, hours, day of
// week, day, month, year.
using Fields = std::array<uint8_t, 7>;
// Pairs by position with Fields. The gaps at 0x01, 0x03 and 0x05 are the alarm registers, which
// these tests leave at 0.
constexpr uint8_t kFieldRegisters[7] = {0x00, 0x02, 0x04, 0x06, 0x07, 0x08, 0x09};

// The fields are stored as given, so the caller must encode them in the format that `registerB`
// selects. Bytes not set here are 0, and the century is fixed at 0x20.
std::array<uint8_t, kCmosSize> clockImage(uint8_t registerB, const Fields& fields) {
  std::array<uint8_t, kCmosSize> image{};
  image[CmosRtc::kRegisterA] = 0x26;  // divider running
  image[CmosRtc::kRegisterB] = registerB;
  image[CmosRtc::kCentury] = 0x20;
  for (std::size_t i = 0; i < fields.size(); ++i) image[kFieldRegisters[i]] = fields[i];
  return image;
}

// Reads the bytes directly rather than through the ports, so the selected index stays as the test
// left it. The values come back still encoded.
Fields fieldsOf(CmosRtc& rtc) {
  Fields fields{};
  for (std::size_t i = 0; i < fields.size(); ++i) fields[i] = rtc.bytes()[kFieldRegisters[i]];
  return fields;
}

// `start` and `expected` are raw register values in the format of `registerB`: BCD digits written
// as hex, or plain binary numbers.
struct TickCase {
  const char* name;
  uint8_t registerB;
  Fields start;
  uint64_t seconds;
  Fields expected;
};

class CmosRtcTickTest : public ::testing::TestWithParam<TickCase> {};

// Stops one microsecond short of the full time, checks that the last tick is still missing, then
// adds that microsecond. Starting at 10:59:58 with 3 seconds, 2,999,999 us gives 11:00:00 and one
// more gives 11:00:01. A case therefore needs at least one second and an `expected` that differs
// from the state one second earlier.
TEST_P(CmosRtcTickTest, VirtualSecondsCarryThroughTheFields) {
  const TickCase& c = GetParam();
  Machine machine(kLongRun);
  CmosRtc rtc(clockImage(c.registerB, c.start), {}, machine);
  machine.advanceMicroseconds(c.seconds * 1'000'000 - 1);
  EXPECT_NE(fieldsOf(rtc), c.expected) << "the last second is not complete yet";
  machine.advanceMicroseconds(1);
  EXPECT_EQ(fieldsOf(rtc), c.expected);
  EXPECT_EQ(rtc.bytes()[CmosRtc::kCentury], 0x20) << "the century byte is plain storage";
}

// In register B, bit 1 selects 24-hour time and bit 2 binary fields. In 12-hour form bit 7 of the
// hour means PM: noon is 0x92, 1 PM is 0x81 and midnight is 0x12.
constexpr uint8_t kBcd24 = 0x02;
constexpr uint8_t kBcd12 = 0x00;
constexpr uint8_t kBinary24 = 0x06;

// The cases sit on carry boundaries: minute, hour, day, month and year, February with and without
// a leap day, and the weekday going from 7 back to 1. The longest runs 60 * 3600 seconds, two and
// a half days, from 30 January 00:00 to 1 February 12:00, which is why the machine gets the
// kLongRun limits.
INSTANTIATE_TEST_SUITE_P(
    Formats, CmosRtcTickTest,
    ::testing::Values(TickCase{"SecondsIntoMinutes",
                               kBcd24,
                               {0x58, 0x59, 0x10, 0x03, 0x02, 0x06, 0x25},
                               3,
                               {0x01, 0x00, 0x11, 0x03, 0x02, 0x06, 0x25}},
                      TickCase{"NewYear",
                               kBcd24,
                               {0x59, 0x59, 0x23, 0x03, 0x31, 0x12, 0x24},
                               1,
                               {0x00, 0x00, 0x00, 0x04, 0x01, 0x01, 0x25}},
                      TickCase{"LeapDay",
                               kBcd24,
                               {0x59, 0x59, 0x23, 0x04, 0x28, 0x02, 0x24},
                               1,
                               {0x00, 0x00, 0x00, 0x05, 0x29, 0x02, 0x24}},
                      TickCase{"NoLeapDay",
                               kBcd24,
                               {0x59, 0x59, 0x23, 0x03, 0x28, 0x02, 0x23},
                               1,
                               {0x00, 0x00, 0x00, 0x04, 0x01, 0x03, 0x23}},
                      TickCase{"CenturyYearWraps",
                               kBcd24,
                               {0x59, 0x59, 0x23, 0x07, 0x31, 0x12, 0x99},
                               1,
                               {0x00, 0x00, 0x00, 0x01, 0x01, 0x01, 0x00}},
                      TickCase{"TwelveHourNoon",
                               kBcd12,
                               {0x59, 0x59, 0x11, 0x02, 0x10, 0x03, 0x25},
                               1,
                               {0x00, 0x00, 0x92, 0x02, 0x10, 0x03, 0x25}},
                      TickCase{"TwelveHourMidnight",
                               kBcd12,
                               {0x59, 0x59, 0x91, 0x02, 0x10, 0x03, 0x25},
                               1,
                               {0x00, 0x00, 0x12, 0x03, 0x11, 0x03, 0x25}},
                      TickCase{"TwelveHourOnePm",
                               kBcd12,
                               {0x59, 0x59, 0x92, 0x02, 0x10, 0x03, 0x25},
                               1,
                               {0x00, 0x00, 0x81, 0x02, 0x10, 0x03, 0x25}},
                      TickCase{"Binary", kBinary24, {59, 59, 23, 7, 30, 4, 25}, 2, {1, 0, 0, 1, 1, 5, 25}},
                      TickCase{"TwoAndAHalfDays",
                               kBcd24,
                               {0x00, 0x00, 0x00, 0x01, 0x30, 0x01, 0x25},
                               60 * 3600,
                               {0x00, 0x00, 0x12, 0x03, 0x01, 0x02, 0x25}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(CmosRtc, SetAndAStoppedDividerHaltTheCount) {
  Machine machine;
  std::array<uint8_t, kCmosSize> image = clockImage(kBcd24, {0x00, 0x00, 0x10, 0x01, 0x01, 0x01, 0x25});
  image[CmosRtc::kRegisterA] = 0x00;  // divider not running
  CmosRtc rtc(image, {}, machine);
  // Five seconds pass with the divider stopped and must not be made up once it starts.
  machine.advanceMicroseconds(5'000'000);
  EXPECT_EQ(rtc.bytes()[CmosRtc::kSeconds], 0x00);

  rtc.ioWrite(0x70, 1, CmosRtc::kRegisterA);
  rtc.ioWrite(0x71, 1, 0x26);
  // Leaves half a second pending after two full ones, which the SET step below must discard.
  machine.advanceMicroseconds(2'500'000);
  EXPECT_EQ(rtc.bytes()[CmosRtc::kSeconds], 0x02) << "the count starts when the divider does";

  rtc.ioWrite(0x70, 1, CmosRtc::kRegisterB);
  rtc.ioWrite(0x71, 1, kBcd24 | CmosRtc::kSet);
  machine.advanceMicroseconds(10'000'000);
  EXPECT_EQ(rtc.bytes()[CmosRtc::kSeconds], 0x02) << "SET halts updates";
  // The usual way to set the clock: write the field while SET holds it still, then clear SET. The
  // half second left over from before is gone, so 999,999 us later the seconds still read 0x30 and
  // the next microsecond makes them 0x31.
  rtc.ioWrite(0x70, 1, CmosRtc::kSeconds);
  rtc.ioWrite(0x71, 1, 0x30);
  rtc.ioWrite(0x70, 1, CmosRtc::kRegisterB);
  rtc.ioWrite(0x71, 1, kBcd24);
  machine.advanceMicroseconds(999'999);
  EXPECT_EQ(rtc.bytes()[CmosRtc::kSeconds], 0x30) << "a new second begins when SET is cleared";
  machine.advanceMicroseconds(1);
  EXPECT_EQ(rtc.bytes()[CmosRtc::kSeconds], 0x31);
}

// Goes through the ports as firmware does. The index stays on `reg` afterwards, so a following
// write to 0x71 lands in the same register.
uint8_t readRegister(CmosRtc& rtc, uint8_t reg) {
  rtc.ioWrite(0x70, 1, reg);
  return static_cast<uint8_t>(rtc.ioRead(0x71, 1));
}

// Walks over both edges of the window, which covers the last 2228 us of a second. At 997,771 us
// the flag is clear, at 997,772 it is set, at 999,999 it is still set, and at 1,000,000 it drops
// as the seconds advance. The flag is bit 7 of register A, so 0x26 reads as 0xA6.
TEST(CmosRtc, UpdateInProgressShowsOnlyInTheLastMomentsOfASecond) {
  Machine machine;
  CmosRtc rtc(clockImage(kBcd24, {0x00, 0x00, 0x10, 0x01, 0x01, 0x01, 0x25}), {}, machine);
  EXPECT_EQ(readRegister(rtc, CmosRtc::kRegisterA), 0x26);
  machine.advanceMicroseconds(1'000'000 - 2229);
  EXPECT_EQ(readRegister(rtc, CmosRtc::kRegisterA), 0x26);
  EXPECT_EQ(readRegister(rtc, CmosRtc::kSeconds), 0x00);
  machine.advanceMicroseconds(1);
  EXPECT_EQ(readRegister(rtc, CmosRtc::kRegisterA), 0xA6);
  machine.advanceMicroseconds(2227);
  EXPECT_EQ(readRegister(rtc, CmosRtc::kRegisterA), 0xA6);
  machine.advanceMicroseconds(1);
  EXPECT_EQ(readRegister(rtc, CmosRtc::kRegisterA), 0x26);
  EXPECT_EQ(readRegister(rtc, CmosRtc::kSeconds), 0x01);

  rtc.ioWrite(0x70, 1, CmosRtc::kRegisterA);
  // Only the flag bit is dropped from the write; the other bits are stored, leaving 0x26.
  rtc.ioWrite(0x71, 1, 0xA6);
  EXPECT_EQ(rtc.bytes()[CmosRtc::kRegisterA], 0x26) << "update in progress is read-only";
}

TEST(CmosRtc, AStuckUpdateKeepsTheFlagAndTheTime) {
  Machine machine;
  // The second option holds the update in progress. The loop lets 2.1 s pass, enough for two
  // ticks, and the seconds must still read 0.
  CmosRtc rtc(clockImage(kBcd24, {0x00, 0x00, 0x10, 0x01, 0x01, 0x01, 0x25}), {false, true}, machine);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(readRegister(rtc, CmosRtc::kRegisterA) & CmosRtc::kUpdateInProgress, CmosRtc::kUpdateInProgress);
    machine.advanceMicroseconds(700'000);
  }
  EXPECT_EQ(readRegister(rtc, CmosRtc::kSeconds), 0x00);
}

TEST(CmosRtc, RegisterCClearsOnReadAndRegisterDFollowsTheBattery) {
  Machine machine;
  // Bit 4 of register B enables the update-ended interrupt. When a second completes, register C
  // shows that cause in bit 4 and the request in bit 7, together 0x90, and the read itself clears
  // them.
  CmosRtc rtc(clockImage(kBcd24 | 0x10, {0x00, 0x00, 0x10, 0x01, 0x01, 0x01, 0x25}), {}, machine);
  EXPECT_EQ(readRegister(rtc, CmosRtc::kRegisterC), 0x00);
  machine.advanceMicroseconds(1'000'000);
  EXPECT_EQ(readRegister(rtc, CmosRtc::kRegisterC), 0x90) << "update ended, and enabled in register B";
  EXPECT_EQ(readRegister(rtc, CmosRtc::kRegisterC), 0x00);
  EXPECT_EQ(readRegister(rtc, CmosRtc::kRegisterD), 0x80);
  // No index write is needed, since the readRegister call just above left register D selected.
  rtc.ioWrite(0x71, 1, 0x00);
  EXPECT_EQ(readRegister(rtc, CmosRtc::kRegisterD), 0x80) << "register D is read-only";

  std::array<uint8_t, kCmosSize> image = clockImage(kBcd24, {});
  // The stored byte claims a good battery, so reading 0 shows that the answer comes from the
  // lost-battery option and not from the image.
  image[CmosRtc::kRegisterD] = 0x80;
  CmosRtc flat(image, {true, false}, machine);
  EXPECT_EQ(readRegister(flat, CmosRtc::kRegisterD), 0x00) << "a lost battery: RAM and time not valid";
}

TEST(CmosRtc, SetDateTimeEncodesByRegisterBAndDateTimeReadsItBack) {
  Machine machine;
  // Year, month, day, hour, minute, second: a leap day and an afternoon hour, so the 12-hour case
  // needs its PM bit (13 becomes 0x81).
  const RtcDateTime when{2024, 2, 29, 13, 5, 9};
  struct Case {
    uint8_t registerB;
    Fields fields;
  };
  const Case cases[] = {
      {kBcd24, {0x09, 0x05, 0x13, 0x05, 0x29, 0x02, 0x24}},  // 2024-02-29 was a Thursday
      {kBcd12, {0x09, 0x05, 0x81, 0x05, 0x29, 0x02, 0x24}},
      {kBinary24, {9, 5, 13, 5, 29, 2, 24}},
  };
  for (const Case& c : cases) {
    std::array<uint8_t, kCmosSize> image{};
    // Must be set before setDateTime, which reads the format from the image. Register A stays 0,
    // so the divider is stopped and the fields keep their values.
    image[CmosRtc::kRegisterB] = c.registerB;
    CmosRtc::setDateTime(image, when);
    // The century is BCD in the binary format too: 0x20 stands for 20, where plain binary would be
    // 0x14.
    EXPECT_EQ(image[CmosRtc::kCentury], 0x20);
    CmosRtc rtc(image, {}, machine);
    EXPECT_EQ(fieldsOf(rtc), c.fields) << "register B " << int(c.registerB);
    ASSERT_TRUE(rtc.dateTime().has_value());
    EXPECT_EQ(*rtc.dateTime(), when);
  }
  EXPECT_EQ(CmosRtc::isoText(when), "2024-02-29T13:05:09");
}

// Each case breaks one kind of check: a day beyond its month's length (February 2016 has 29), a
// byte that is not BCD, a month of 0, and a minute out of range. The result is an empty value, not
// a corrected date.
TEST(CmosRtc, FieldsThatAreNoDateReportNone) {
  Machine machine;
  const Fields cases[] = {
      {0x00, 0x00, 0x00, 0x01, 0x30, 0x02, 0x16},  // 2016-02-30
      {0x00, 0x00, 0x00, 0x01, 0x01, 0x01, 0x1A},  // year 0x1A is no BCD
      {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // all zero: month 0
      {0x00, 0x60, 0x00, 0x01, 0x01, 0x01, 0x25},  // minute 60
  };
  for (const Fields& fields : cases) {
    std::array<uint8_t, kCmosSize> image = clockImage(kBcd24, fields);
    // Stops the divider so that the invalid fields stay as planted and do not count on.
    image[CmosRtc::kRegisterA] = 0x00;
    CmosRtc rtc(image, {}, machine);
    EXPECT_FALSE(rtc.dateTime().has_value()) << "year " << int(fields[6]) << " month " << int(fields[5]);
  }
}

TEST(CmosRtc, SnapshotShowsTheTimeWithoutChangingTheDevice) {
  Machine machine(kLongRun);
  CmosRtc rtc(clockImage(kBcd24, {0x00, 0x00, 0x10, 0x01, 0x01, 0x01, 0x25}), {}, machine);
  // 65 seconds carry into one minute and five seconds, so the snapshot must include a carry and
  // not only the seconds.
  machine.advanceMicroseconds(65'000'000);
  const std::array<uint8_t, kCmosSize> snapshot = rtc.snapshot();
  EXPECT_EQ(snapshot[CmosRtc::kSeconds], 0x05);
  EXPECT_EQ(snapshot[CmosRtc::kMinutes], 0x01);
  EXPECT_EQ(rtc.snapshot(), snapshot);
  // Compares all 256 bytes with the live device, so a snapshot that differed from the device's own
  // state anywhere would show here.
  std::span<uint8_t> live = rtc.bytes();
  EXPECT_TRUE(std::equal(live.begin(), live.end(), snapshot.begin()));
}

}  // namespace
}  // namespace tvx::sim
