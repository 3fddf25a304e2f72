// CMOS index/data banks and the clock that counts virtual time.
#include "sim/devices/CmosRtc.h"

#include <cstdio>

namespace tvx::sim {

namespace {

// Keeps two banks of CMOS bytes behind index and data ports and moves the clock fields on lazily:
// no tick runs, and elapsed virtual time becomes whole seconds when the lower bank is accessed.
// secondStart_ marks where the current second began and running_ whether time counts;
// updateRunning settles both after a write to register A or B. Lower-bank reads and writes call
// catchUp first, which changes bytes_ through completeUpdates and advance. snapshot does the same
// on a copy, so dateTime can stay const.
constexpr uint8_t kIndexMask = 0x7F;
constexpr uint8_t kHourPm = 0x80;
constexpr uint8_t kDividerMask = 0x70;
constexpr uint8_t kDividerRunning = 0x20;
constexpr uint8_t kUpdateEnded = 0x10;       // register C
constexpr uint8_t kInterruptFlag = 0x80;     // register C
constexpr uint8_t kInterruptEnables = 0x70;  // register B, the same bits as register C's flags
constexpr uint64_t kSecond = 1'000'000;

// How the clock fields of one CMOS image are encoded, by its register B.
struct FieldFormat {
  bool binary;
  bool twentyFourHour;

  explicit FieldFormat(uint8_t registerB)
      : binary((registerB & CmosRtc::kBinary) != 0), twentyFourHour((registerB & CmosRtc::kTwentyFourHour) != 0) {}

  // BCD 0x59 gives 5 * 10 + 9 = 59. The digits are not checked here; holds does that where it
  // matters.
  int decode(uint8_t value) const { return binary ? value : (value >> 4) * 10 + (value & 0x0F); }
  uint8_t encode(int value) const { return static_cast<uint8_t>(binary ? value : ((value / 10) << 4) | (value % 10)); }
  // Hours 0-23.
  int decodeHour(uint8_t value) const {
    if (twentyFourHour) return decode(value);
    const int hour = decode(static_cast<uint8_t>(value & ~kHourPm));
    // In 12-hour form 12 stands for 0, hence the modulo: BCD 0x12 is midnight (0), and 0x92, the
    // same with the PM bit, is noon (12).
    return hour % 12 + ((value & kHourPm) != 0 ? 12 : 0);
  }
  uint8_t encodeHour(int hour) const {
    if (twentyFourHour) return encode(hour);
    // Hour 0 is written as 12 and hour 13 as 1 with the PM bit, 0x81.
    const int twelve = hour % 12 == 0 ? 12 : hour % 12;
    return static_cast<uint8_t>(encode(twelve) | (hour >= 12 ? kHourPm : 0));
  }
  // A field that holds a value this format can hold (valid BCD digits).
  bool holds(uint8_t value) const { return binary || ((value >> 4) <= 9 && (value & 0x0F) <= 9); }
};

// Days in a month as the clock counts them: a two-digit year divisible by 4
// is a leap year. A month the clock cannot hold counts 31 days.
int clockDaysIn(int month, int twoDigitYear) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 31;
  return month == 2 && twoDigitYear % 4 == 0 ? 29 : kDays[month - 1];
}

int gregorianDaysIn(int month, int year) {
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // Passing year 1, which is not divisible by 4, keeps clockDaysIn from adding its own leap day,
  // so February 1900 has 28 days.
  return month == 2 && leap ? 29 : clockDaysIn(month, 1);
}

// 1 = Sunday ... 7 = Saturday.
int dayOfWeek(int year, int month, int day) {
  static constexpr int kOffsets[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  // January and February count with the year before, so a leap day affects only the dates after
  // it. For 2024-03-01 the sum is 2518, 5 modulo 7, giving 6, a Friday.
  if (month < 3) --year;
  return (year + year / 4 - year / 100 + year / 400 + kOffsets[month - 1] + day) % 7 + 1;
}

void store(std::array<uint8_t, kCmosSize>& cmos, uint8_t reg, uint8_t value) {
  cmos[reg] = value;
}

// Advances the clock fields of `cmos` by `seconds`, field by field, carrying
// as the hardware does; a field no carry reaches keeps its bytes as they are.
void advance(std::array<uint8_t, kCmosSize>& cmos, uint64_t seconds) {
  const FieldFormat format(cmos[CmosRtc::kRegisterB]);
  // The sum is 64 bits wide because any number of seconds may have passed since the last access.
  // 59 + 3 = 62 stores 2 and carries 1 minute.
  const uint64_t second = format.decode(cmos[CmosRtc::kSeconds]) + seconds;
  store(cmos, CmosRtc::kSeconds, format.encode(static_cast<int>(second % 60)));
  uint64_t carry = second / 60;
  if (carry == 0) return;
  const uint64_t minute = format.decode(cmos[CmosRtc::kMinutes]) + carry;
  store(cmos, CmosRtc::kMinutes, format.encode(static_cast<int>(minute % 60)));
  carry = minute / 60;
  if (carry == 0) return;
  const uint64_t hour = format.decodeHour(cmos[CmosRtc::kHours]) + carry;
  store(cmos, CmosRtc::kHours, format.encodeHour(static_cast<int>(hour % 24)));
  carry = hour / 24;
  if (carry == 0) return;

  int weekday = format.decode(cmos[CmosRtc::kDayOfWeek]);
  int day = format.decode(cmos[CmosRtc::kDay]);
  int month = format.decode(cmos[CmosRtc::kMonth]);
  int year = format.decode(cmos[CmosRtc::kYear]);
  const int oldMonth = month;
  const int oldYear = year;
  // Days are walked one at a time because month lengths differ. A day already past its month's
  // end, such as 31 in February, goes to 1 of the next month.
  for (uint64_t i = 0; i < carry; ++i) {
    weekday = weekday >= 7 ? 1 : weekday + 1;
    if (day < clockDaysIn(month, year)) {
      ++day;
      continue;
    }
    day = 1;
    if (month >= 12) {
      month = 1;
      // Year 99 wraps to 0, and the century byte is left alone.
      year = (year + 1) % 100;
    } else {
      ++month;
    }
  }
  store(cmos, CmosRtc::kDayOfWeek, format.encode(weekday));
  store(cmos, CmosRtc::kDay, format.encode(day));
  if (month != oldMonth) store(cmos, CmosRtc::kMonth, format.encode(month));
  if (year != oldYear) store(cmos, CmosRtc::kYear, format.encode(year));
}

// `seconds` (at least one) completed update cycles: the fields move on and
// register C records that an update ended.
void completeUpdates(std::array<uint8_t, kCmosSize>& cmos, uint64_t seconds) {
  advance(cmos, seconds);
  cmos[CmosRtc::kRegisterC] |= kUpdateEnded;
  // The summary flag needs a flag and its enable in the same bit position: 0x10 in both registers
  // makes register C 0x90.
  if ((cmos[CmosRtc::kRegisterC] & cmos[CmosRtc::kRegisterB] & kInterruptEnables) != 0)
    cmos[CmosRtc::kRegisterC] |= kInterruptFlag;
}

}  // namespace

CmosRtc::CmosRtc(const std::array<uint8_t, kCmosSize>& contents, const RtcLayout& rtc, const Machine& clock)
    : bytes_(contents), rtc_(rtc), clock_(clock) {
  // The update bit is computed at each read of register A, so it is kept out of the stored byte.
  bytes_[kRegisterA] &= static_cast<uint8_t>(~kUpdateInProgress);
  bytes_[kRegisterD] = rtc_.batteryLost ? 0x00 : kValidRamAndTime;
  reset();
  // Comes after register A is settled, since it decides from registers A and B whether the clock
  // runs and where its first second starts.
  updateRunning();
}

// Clears just the two index latches; the stored bytes and the running clock carry on.
void CmosRtc::reset() {
  lowerIndex_ = 0;
  upperIndex_ = 0;
}

bool CmosRtc::updateInProgress() const {
  if (!running_) return false;
  if (rtc_.stuckInUpdate) return true;
  const uint64_t phase = (clock_.nowMicroseconds() - secondStart_) % kSecond;
  // The update fills the last kUpdateWindowMicroseconds of each second, just before the fields
  // move on.
  return phase >= kSecond - kUpdateWindowMicroseconds;
}

void CmosRtc::catchUp() {
  // An update that never ends never brings the fields forward.
  if (!running_ || rtc_.stuckInUpdate) return;
  const uint64_t elapsed = (clock_.nowMicroseconds() - secondStart_) / kSecond;
  if (elapsed == 0) return;
  completeUpdates(bytes_, elapsed);
  // Moves on by whole seconds only, so the remainder is kept: after 2.5 seconds the fields gain 2
  // and half a second still counts towards the next.
  secondStart_ += elapsed * kSecond;
}

void CmosRtc::updateRunning() {
  const bool runs = (bytes_[kRegisterA] & kDividerMask) == kDividerRunning && (bytes_[kRegisterB] & kSet) == 0;
  // A clock that starts (or leaves SET) begins a new second.
  if (runs && !running_) secondStart_ = clock_.nowMicroseconds();
  running_ = runs;
}

uint8_t CmosRtc::readLower(uint8_t reg) {
  catchUp();
  switch (reg) {
    case kRegisterA:
      return static_cast<uint8_t>(bytes_[kRegisterA] | (updateInProgress() ? kUpdateInProgress : 0));
    case kRegisterC: {
      const uint8_t flags = bytes_[kRegisterC];
      // Reading register C clears it, so each flag is reported once; catchUp has already added
      // those of updates that ended before this read.
      bytes_[kRegisterC] = 0;
      return flags;
    }
    default:
      return bytes_[reg];
  }
}

void CmosRtc::writeLower(uint8_t reg, uint8_t value) {
  // Elapsed seconds are settled under the old registers first. A write that stops the clock or
  // changes the field format would otherwise lose them or encode them differently.
  catchUp();
  switch (reg) {
    case kRegisterA:
      bytes_[kRegisterA] = static_cast<uint8_t>(value & ~kUpdateInProgress);
      updateRunning();
      break;
    case kRegisterB:
      bytes_[kRegisterB] = value;
      updateRunning();
      break;
    case kRegisterC:
    case kRegisterD:
      break;  // read-only
    default:
      bytes_[reg] = value;
      break;
  }
}

uint8_t CmosRtc::readByte(uint16_t port) {
  switch (port) {
    case kLowerIndex:
    case kLowerIndexAlias:
      return lowerIndex_;
    case kLowerData:
    case kLowerDataAlias:
      // The mask drops bit 7 for addressing only; the index port still reads back the whole byte
      // written.
      return readLower(lowerIndex_ & kIndexMask);
    case kUpperIndex:
      return upperIndex_;
    case kUpperData:
      return bytes_[kCmosBankSize + (upperIndex_ & kIndexMask)];
    default:
      return 0xFF;
  }
}

void CmosRtc::writeByte(uint16_t port, uint8_t value) {
  switch (port) {
    case kLowerIndex:
    case kLowerIndexAlias:
      lowerIndex_ = value;
      break;
    case kLowerData:
    case kLowerDataAlias:
      // The hook is called before the byte changes and gets its index in the whole image, which
      // for the upper bank includes kCmosBankSize.
      if (cut_ != nullptr) cut_->beforeByte(PersistentStore::Cmos, lowerIndex_ & kIndexMask);
      writeLower(lowerIndex_ & kIndexMask, value);
      break;
    case kUpperIndex:
      upperIndex_ = value;
      break;
    case kUpperData:
      if (cut_ != nullptr) cut_->beforeByte(PersistentStore::Cmos, kCmosBankSize + (upperIndex_ & kIndexMask));
      bytes_[kCmosBankSize + (upperIndex_ & kIndexMask)] = value;
      break;
    default:
      break;
  }
}

std::span<uint8_t> CmosRtc::bytes() {
  catchUp();
  return bytes_;
}

std::array<uint8_t, kCmosSize> CmosRtc::snapshot() const {
  // Working on a copy leaves bytes_ and secondStart_ alone, so the next catchUp still counts the
  // same seconds.
  std::array<uint8_t, kCmosSize> now = bytes_;
  if (running_ && !rtc_.stuckInUpdate) {
    const uint64_t elapsed = (clock_.nowMicroseconds() - secondStart_) / kSecond;
    if (elapsed != 0) completeUpdates(now, elapsed);
  }
  return now;
}

std::optional<RtcDateTime> CmosRtc::dateTime() const {
  const std::array<uint8_t, kCmosSize> now = snapshot();
  const FieldFormat format(now[kRegisterB]);
  for (uint8_t reg : {kSeconds, kMinutes, kDay, kMonth, kYear}) {
    if (!format.holds(now[reg])) return std::nullopt;
  }
  // The PM bit is not part of the number and has to go before the digit and 1-12 checks.
  const uint8_t hours = format.twentyFourHour ? now[kHours] : static_cast<uint8_t>(now[kHours] & ~kHourPm);
  // The century is read as BCD whatever register B says, as setDateTime writes it.
  if (!format.holds(hours) || !FieldFormat(0).holds(now[kCentury])) return std::nullopt;
  if (!format.twentyFourHour && (format.decode(hours) < 1 || format.decode(hours) > 12)) return std::nullopt;

  RtcDateTime when;
  when.year = FieldFormat(0).decode(now[kCentury]) * 100 + format.decode(now[kYear]);
  when.month = format.decode(now[kMonth]);
  when.day = format.decode(now[kDay]);
  when.hour = format.decodeHour(now[kHours]);
  when.minute = format.decode(now[kMinutes]);
  when.second = format.decode(now[kSeconds]);
  // The year check catches a binary year byte above 99: century 20 and year 120 make 2120, whose
  // last two digits are 20, not 120.
  const bool valid = when.year % 100 == format.decode(now[kYear]) && when.month >= 1 && when.month <= 12 &&
                     when.day >= 1 && when.day <= gregorianDaysIn(when.month, when.year) && when.hour <= 23 &&
                     when.minute <= 59 && when.second <= 59;
  if (!valid) return std::nullopt;
  return when;
}

void CmosRtc::setDateTime(std::span<uint8_t> cmos, const RtcDateTime& when) {
  // Register B must already hold its final value in `cmos`, for it chooses the encoding. In BCD,
  // 2024 becomes century 0x20 and year 0x24.
  const FieldFormat format(cmos[kRegisterB]);
  cmos[kSeconds] = format.encode(when.second);
  cmos[kMinutes] = format.encode(when.minute);
  cmos[kHours] = format.encodeHour(when.hour);
  cmos[kDayOfWeek] = format.encode(dayOfWeek(when.year, when.month, when.day));
  cmos[kDay] = format.encode(when.day);
  cmos[kMonth] = format.encode(when.month);
  cmos[kYear] = format.encode(when.year % 100);
  cmos[kCentury] = FieldFormat(0).encode(when.year / 100);
}

std::string CmosRtc::isoText(const RtcDateTime& when) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", when.year, when.month, when.day, when.hour,
                when.minute, when.second);
  return text;
}

}  // namespace tvx::sim
