// The real-time clock and its battery-backed CMOS RAM: 256 bytes in two
// banks of 128.
//
// Ports: 0x70 is the lower bank's index (bit 7 is the NMI mask, not part of
// the index) and 0x71 its data; 0x74/0x75 are the chipset's aliases of the
// same index and data (0x74 reads back the index, NMI mask included);
// 0x72/0x73 are index and data of the upper bank (index & 0x7F selects a
// byte, so upper index 0x80 is upper byte 0). Every index register reads
// back the last value written.
//
// Lower bytes 0x00-0x0D are the MC146818-style clock:
//   0x00 seconds, 0x02 minutes, 0x04 hours (bit 7 PM in 12-hour mode),
//   0x06 day of week (1 = Sunday), 0x07 day, 0x08 month, 0x09 year (two
//   digits), in BCD or binary as register B says; alarms 0x01/0x03/0x05 are
//   plain storage;
//   0x0A register A: bit 7 update in progress (read-only), bits 6-4 the
//   divider (010 runs the clock), bits 3-0 the periodic rate;
//   0x0B register B: bit 7 SET (updates halted), bit 2 binary mode, bit 1
//   24-hour mode, bits 6-4 interrupt enables;
//   0x0C register C: flags (bit 4 update ended, bit 7 an enabled flag is
//   set), cleared by reading, not writable;
//   0x0D register D: bit 7 valid RAM and time, read-only; it reads 0 when
//   the battery was lost.
// The clock counts the machine's virtual time: while the divider runs and
// SET is clear, each virtual second advances the fields, carrying as the
// hardware does (two-digit year, leap years when year % 4 == 0; the
// century byte 0x32 is plain storage). Update in progress reads 1 for the
// last 2228 us of every second (244 us of warning plus the update cycle);
// a field never changes while it reads 0. A changed mode bit does not
// convert the stored fields. Interrupts are not signalled.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "sim/devices/PowerCut.h"
#include "sim/machine/ByteIoDevice.h"
#include "sim/server/ServerLayout.h"

namespace tvx::sim {

// A date and time as the clock holds it (year with its century).
struct RtcDateTime {
  int year = 2000;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  bool operator==(const RtcDateTime&) const = default;
};

class CmosRtc : public ByteIoDevice {
 public:
  static constexpr uint16_t kLowerIndex = 0x70;
  static constexpr uint16_t kLowerData = 0x71;
  static constexpr uint16_t kUpperIndex = 0x72;
  static constexpr uint16_t kUpperData = 0x73;
  static constexpr uint16_t kLowerIndexAlias = 0x74;
  static constexpr uint16_t kLowerDataAlias = 0x75;
  static constexpr uint16_t kLastPort = kLowerDataAlias;

  static constexpr uint8_t kSeconds = 0x00;
  static constexpr uint8_t kMinutes = 0x02;
  static constexpr uint8_t kHours = 0x04;
  static constexpr uint8_t kDayOfWeek = 0x06;
  static constexpr uint8_t kDay = 0x07;
  static constexpr uint8_t kMonth = 0x08;
  static constexpr uint8_t kYear = 0x09;
  static constexpr uint8_t kRegisterA = 0x0A;
  static constexpr uint8_t kRegisterB = 0x0B;
  static constexpr uint8_t kRegisterC = 0x0C;
  static constexpr uint8_t kRegisterD = 0x0D;
  static constexpr uint8_t kCentury = 0x32;

  static constexpr uint8_t kUpdateInProgress = 0x80;  // register A
  static constexpr uint8_t kSet = 0x80;               // register B
  static constexpr uint8_t kBinary = 0x04;
  static constexpr uint8_t kTwentyFourHour = 0x02;
  static constexpr uint8_t kValidRamAndTime = 0x80;  // register D
  static constexpr uint64_t kUpdateWindowMicroseconds = 2228;

  // Contents: the lower bank then the upper bank; register D is set from the
  // battery. The clock reads `clock`'s virtual time, which must outlive it.
  CmosRtc(const std::array<uint8_t, kCmosSize>& contents, const RtcLayout& rtc, const Machine& clock);

  // Power-on state: both indexes 0; the battery keeps the contents and the
  // clock keeps counting.
  void reset();

  uint8_t readByte(uint16_t port) override;
  void writeByte(uint16_t port, uint8_t value) override;

  // The power cut data-port writes go through (null: none); it must outlive
  // the device while set.
  void setPowerCut(PowerCut* cut) { cut_ = cut; }

  // The live 256 bytes (lower bank, then upper bank), with the clock's
  // fields brought up to the current virtual time.
  std::span<uint8_t> bytes();
  // The same bytes as they would read now, without touching the device.
  std::array<uint8_t, kCmosSize> snapshot() const;
  // The date and time the clock holds now, or nullopt when its fields (in
  // register B's format, with the century byte) are not a real date.
  std::optional<RtcDateTime> dateTime() const;

  // Writes `when` into the clock fields and the century byte of a CMOS
  // image, in the format the image's register B selects.
  static void setDateTime(std::span<uint8_t> cmos, const RtcDateTime& when);
  // "2024-02-29T13:05:00".
  static std::string isoText(const RtcDateTime& when);

 private:
  bool updateInProgress() const;
  // Applies the seconds elapsed since the current second began.
  void catchUp();
  // Starts or stops the count after a write to register A or B.
  void updateRunning();
  uint8_t readLower(uint8_t reg);
  void writeLower(uint8_t reg, uint8_t value);

  std::array<uint8_t, kCmosSize> bytes_;
  RtcLayout rtc_;
  const Machine& clock_;
  uint8_t lowerIndex_ = 0;
  uint8_t upperIndex_ = 0;
  bool running_ = false;
  uint64_t secondStart_ = 0;  // virtual time the current second began
  PowerCut* cut_ = nullptr;
};

}  // namespace tvx::sim
