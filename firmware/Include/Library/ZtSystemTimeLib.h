// The real-time clock helpers: a PC/AT-compatible RTC reached through index
// port 0x74 (readable; its bit 7, the NMI mask, is kept) and data port 0x71.
#pragma once

#include <Pi/PiPeiCis.h>

// A date and time as UEFI keeps it.
typedef struct {
  UINT16 Year;  // 1900-9999
  UINT8 Month;  // 1-12
  UINT8 Day;    // 1-31
  UINT8 Hour;   // 0-23
  UINT8 Minute;
  UINT8 Second;
  UINT8 Pad1;
  UINT32 Nanosecond;
  INT16 TimeZone;  // minutes from UTC, or EFI_UNSPECIFIED_TIMEZONE
  UINT8 Daylight;
  UINT8 Pad2;
} EFI_TIME;

#define EFI_UNSPECIFIED_TIMEZONE 0x07FF
#define EFI_TIME_ADJUST_DAYLIGHT 0x01
#define EFI_TIME_IN_DAYLIGHT     0x02

// RTC registers.
#define RTC_ADDRESS_SECONDS      0x00
#define RTC_ADDRESS_MINUTES      0x02
#define RTC_ADDRESS_HOURS        0x04
#define RTC_ADDRESS_DAY_OF_MONTH 0x07
#define RTC_ADDRESS_MONTH        0x08
#define RTC_ADDRESS_YEAR         0x09
#define RTC_ADDRESS_REGISTER_A   0x0A
#define RTC_ADDRESS_REGISTER_B   0x0B
#define RTC_ADDRESS_REGISTER_C   0x0C
#define RTC_ADDRESS_REGISTER_D   0x0D
#define RTC_ADDRESS_CENTURY      0x32

// Library constructor: divider chain running, 24-hour BCD mode, and a valid
// date (2001-01-01 00:00:00 when the RTC holds none). EFI_DEVICE_ERROR when
// the RTC lost its battery or stays in an update cycle; the time is then
// neither read nor written.
EFI_STATUS EFIAPI SystemTimeLibConstructor (IN EFI_PEI_FILE_HANDLE FileHandle, IN CONST EFI_PEI_SERVICES **PeiServices);

// RTC register Register (0x00-0x7F), selected through port 0x74.
UINT8 RtcRead (IN UINT8 Register);
VOID RtcWrite (IN UINT8 Register, IN UINT8 Value);

// Waits, at most Timeout microseconds, until no update cycle is in progress.
// EFI_DEVICE_ERROR when register D says the battery was lost or the wait
// timed out.
EFI_STATUS RtcWaitToUpdate (IN UINTN Timeout);

// Turns the RTC's fields in *Time (as read, in the format RegisterB names)
// into an EFI_TIME in place, with Century (BCD) giving the year's first two
// digits. EFI_INVALID_PARAMETER when a BCD field is not valid BCD.
EFI_STATUS ConvertRtcTimeToEfiTime (IN OUT EFI_TIME *Time, IN UINT8 Century, IN UINT8 RegisterB);

// EFI_SUCCESS when every field of *Time is in range and the day exists.
EFI_STATUS RtcTimeFieldsValid (IN EFI_TIME *Time);
// TRUE when Time's day exists in its month and year.
BOOLEAN DayValid (IN EFI_TIME *Time);
// The Gregorian rule.
BOOLEAN IsLeapYear (IN UINT16 Year);

// Writes *Time into the RTC in the format register B selects, with updates
// halted (SET) while the fields are written. EFI_INVALID_PARAMETER for an
// invalid time (nothing written), EFI_DEVICE_ERROR when the RTC is not ready.
EFI_STATUS RtcSetTime (IN EFI_TIME *Time);
