// SystemTimeLibConstructor: puts the real-time clock into its working
// configuration (divider chain running, 24-hour mode, BCD) and, when the
// date it holds is not valid, writes a default date back; with it the RTC
// access, the conversion of the RTC's fields (BCD or binary, 12- or 24-hour)
// into an EFI_TIME and the checks that an EFI_TIME is a real date.
#include <Library/BaseLib.h>
#include <Library/DebugLib.h>
#include <Library/IoLib.h>
#include <Library/PcdLib.h>
#include <Library/TimerLib.h>
#include <Library/ZtSystemTimeLib.h>
#include <TvxModulePcds.h>

namespace {

// Moves the real-time clock to one known format at start-up and carries its date across the
// change. The constructor reads the raw fields, switches register B, decodes the fields by the old
// register B and checks them. The result, or the default date, goes to RtcSetTime, which encodes
// it by the mode it then finds. RtcRead and RtcWrite share one index port, so an index write and
// the data access after it belong together.
constexpr UINT16 RtcIndexPort = 0x74;
constexpr UINT16 RtcDataPort = 0x71;
constexpr UINT8 RtcIndexNmiMask = BIT7;

// Register A: divider chain running with a 1024 Hz periodic rate.
constexpr UINT8 RtcRegisterAInitial = 0x26;
constexpr UINT8 RtcRegisterDInitial = 0x00;
constexpr UINT8 RtcUpdateInProgress = BIT7;
// Register B.
constexpr UINT8 RtcSet = BIT7;
constexpr UINT8 RtcAlarmInterruptEnable = BIT5;
constexpr UINT8 RtcBinaryMode = BIT2;
constexpr UINT8 RtcTwentyFourHour = BIT1;
// Register D.
constexpr UINT8 RtcValidRamAndTime = BIT7;
// Hours in 12-hour mode.
constexpr UINT8 RtcHourPm = BIT7;

constexpr UINTN RtcPollMicroseconds = 10;

constexpr EFI_TIME DefaultTime = {2001, 1, 1, 0, 0, 0, 0, 0, EFI_UNSPECIFIED_TIMEZONE, 0, 0};

// Converted values end at 99, so 0xFF cannot be mistaken for one of them.
constexpr UINT8 InvalidBcd = 0xFF;

// February has its leap-year length here; DayValid refuses the 29th in other years.
constexpr UINT8 DaysOfMonth[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// The binary value of a BCD byte, or 0xFF when it is not two BCD digits.
UINT8 CheckAndConvertBcd8ToDecimal8 (IN UINT8 Value) {
  // The first test bounds the high digit and the second the low one: 0x59 gives 59, while 0x5A and
  // 0xA0 are refused.
  if (Value > 0x9F || (Value & 0x0F) > 9) {
    return InvalidBcd;
  }
  return BcdToDecimal8 (Value);
}

UINT8 ToBcdIf (IN BOOLEAN Bcd, IN UINT8 Value) {
  return Bcd ? DecimalToBcd8 (Value) : Value;
}

}  // namespace

// Bit 7 of the index port is read back and kept, so that selecting a register leaves the NMI mask
// as it was.
UINT8 RtcRead (IN UINT8 Register) {
  IoWrite8 (RtcIndexPort, (UINT8)((IoRead8 (RtcIndexPort) & RtcIndexNmiMask) | Register));
  return IoRead8 (RtcDataPort);
}

VOID RtcWrite (IN UINT8 Register, IN UINT8 Value) {
  IoWrite8 (RtcIndexPort, (UINT8)((IoRead8 (RtcIndexPort) & RtcIndexNmiMask) | Register));
  IoWrite8 (RtcDataPort, Value);
}

// Timeout is in microseconds and is spent in steps of 10: 1000 gives a Count of 101. The clock's
// valid bit must be set both before and after the wait, and running out of Count is a device
// error.
EFI_STATUS RtcWaitToUpdate (IN UINTN Timeout) {
  if ((RtcRead (RTC_ADDRESS_REGISTER_D) & RtcValidRamAndTime) == 0) {
    return EFI_DEVICE_ERROR;
  }
  UINTN Count = Timeout / RtcPollMicroseconds + 1;
  while ((RtcRead (RTC_ADDRESS_REGISTER_A) & RtcUpdateInProgress) != 0 && Count != 0) {
    MicroSecondDelay (RtcPollMicroseconds);
    Count--;
  }
  UINT8 RegisterD = RtcRead (RTC_ADDRESS_REGISTER_D);
  if (Count == 0 || (RegisterD & RtcValidRamAndTime) == 0) {
    return EFI_DEVICE_ERROR;
  }
  return EFI_SUCCESS;
}

EFI_STATUS RtcSetTime (IN EFI_TIME *Time) {
  EFI_STATUS Status = RtcTimeFieldsValid (Time);
  if (EFI_ERROR (Status)) {
    return Status;
  }
  Status = RtcWaitToUpdate (PatchPcdGet32 (PcdRealTimeClockUpdateTimeout));
  if (EFI_ERROR (Status)) {
    return Status;
  }
  UINT8 RegisterB = RtcRead (RTC_ADDRESS_REGISTER_B);
  // SET holds off the clock's updates, so no field can roll over between the writes below. The
  // checks that can fail come before it, so no early return leaves the bit set.
  RtcWrite (RTC_ADDRESS_REGISTER_B, (UINT8)(RegisterB | RtcSet));

  BOOLEAN Bcd = (RegisterB & RtcBinaryMode) == 0;
  BOOLEAN TwelveHour = (RegisterB & RtcTwentyFourHour) == 0;
  UINT8 Hour = Time->Hour;
  BOOLEAN Pm = FALSE;
  // Midnight becomes 12 AM and noon stays 12 with the PM mark; 13 becomes 1 PM, which in BCD is
  // stored as 0x81.
  if (TwelveHour) {
    Pm = Hour > 11;
    if (Hour > 12) {
      Hour = (UINT8)(Hour - 12);
    } else if (Hour == 0) {
      Hour = 12;
    }
  }
  // The century is BCD even in binary mode, as ConvertRtcTimeToEfiTime expects: 2001 splits into
  // 0x20 and year 1. The year limit of 9999 keeps it to two digits.
  UINT8 Century = DecimalToBcd8 ((UINT8)(Time->Year / 100));
  UINT8 Year = (UINT8)(Time->Year % 100);
  Hour = ToBcdIf (Bcd, Hour);
  if (TwelveHour && Pm) {
    Hour |= RtcHourPm;
  }

  RtcWrite (RTC_ADDRESS_SECONDS, ToBcdIf (Bcd, Time->Second));
  RtcWrite (RTC_ADDRESS_MINUTES, ToBcdIf (Bcd, Time->Minute));
  RtcWrite (RTC_ADDRESS_HOURS, Hour);
  RtcWrite (RTC_ADDRESS_DAY_OF_MONTH, ToBcdIf (Bcd, Time->Day));
  RtcWrite (RTC_ADDRESS_MONTH, ToBcdIf (Bcd, Time->Month));
  RtcWrite (RTC_ADDRESS_YEAR, ToBcdIf (Bcd, Year));
  RtcWrite (RTC_ADDRESS_CENTURY, Century);

  RtcWrite (RTC_ADDRESS_REGISTER_B, (UINT8)(RegisterB & ~RtcSet));
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SystemTimeLibConstructor (IN EFI_PEI_FILE_HANDLE FileHandle, IN CONST EFI_PEI_SERVICES **PeiServices) {
  (VOID) FileHandle;
  (VOID) PeiServices;

  RtcWrite (RTC_ADDRESS_REGISTER_A, RtcRegisterAInitial);
  // Tells how the fields read below are encoded; register B itself is overwritten before they are
  // decoded.
  UINT8 OldRegisterB = RtcRead (RTC_ADDRESS_REGISTER_B);
  // Reading register C clears its pending interrupt flags, so the value is dropped.
  RtcRead (RTC_ADDRESS_REGISTER_C);
  RtcWrite (RTC_ADDRESS_REGISTER_D, RtcRegisterDInitial);
  if (EFI_ERROR (RtcWaitToUpdate (PatchPcdGet32 (PcdRealTimeClockUpdateTimeout)))) {
    return EFI_DEVICE_ERROR;
  }

  EFI_TIME Time = {};
  Time.Second = RtcRead (RTC_ADDRESS_SECONDS);
  Time.Minute = RtcRead (RTC_ADDRESS_MINUTES);
  Time.Hour = RtcRead (RTC_ADDRESS_HOURS);
  Time.Day = RtcRead (RTC_ADDRESS_DAY_OF_MONTH);
  Time.Month = RtcRead (RTC_ADDRESS_MONTH);
  Time.Year = RtcRead (RTC_ADDRESS_YEAR);
  UINT8 Century = RtcRead (RTC_ADDRESS_CENTURY);

  // Of the old settings only the alarm interrupt enable survives; the zero bits select BCD and
  // leave SET off.
  RtcWrite (RTC_ADDRESS_REGISTER_B, (UINT8)((OldRegisterB & RtcAlarmInterruptEnable) | RtcTwentyFourHour));

  Time.TimeZone = EFI_UNSPECIFIED_TIMEZONE;
  Time.Daylight = 0;
  EFI_STATUS Status = ConvertRtcTimeToEfiTime (&Time, Century, OldRegisterB);
  if (!EFI_ERROR (Status)) {
    Status = RtcTimeFieldsValid (&Time);
  }
  if (EFI_ERROR (Status)) {
    Time = DefaultTime;
  }
  // A valid date is written back too, because the fields may still be in the old encoding.
  return EFI_ERROR (RtcSetTime (&Time)) ? EFI_DEVICE_ERROR : EFI_SUCCESS;
}

EFI_STATUS ConvertRtcTimeToEfiTime (IN OUT EFI_TIME *Time, IN UINT8 Century, IN UINT8 RegisterB) {
  BOOLEAN Pm = (Time->Hour & RtcHourPm) != 0;
  // The PM bit has to go before the BCD conversion, or 11 PM, stored as 0x91, would read as 91.
  Time->Hour = (UINT8)(Time->Hour & ~RtcHourPm);

  if ((RegisterB & RtcBinaryMode) == 0) {
    Time->Year = CheckAndConvertBcd8ToDecimal8 ((UINT8)Time->Year);
    Time->Month = CheckAndConvertBcd8ToDecimal8 (Time->Month);
    Time->Day = CheckAndConvertBcd8ToDecimal8 (Time->Day);
    Time->Hour = CheckAndConvertBcd8ToDecimal8 (Time->Hour);
    Time->Minute = CheckAndConvertBcd8ToDecimal8 (Time->Minute);
    Time->Second = CheckAndConvertBcd8ToDecimal8 (Time->Second);
  }
  Century = CheckAndConvertBcd8ToDecimal8 (Century);

  if (Time->Year == InvalidBcd || Time->Month == InvalidBcd || Time->Day == InvalidBcd || Time->Hour == InvalidBcd ||
      Time->Minute == InvalidBcd || Time->Second == InvalidBcd || Century == InvalidBcd) {
    return EFI_INVALID_PARAMETER;
  }

  Time->Year = (UINT16)(Century * 100 + Time->Year);

  // 11 PM becomes 23 and 12 AM becomes 0; 12 PM matches neither branch and stays 12.
  if ((RegisterB & RtcTwentyFourHour) == 0) {
    if (Time->Hour == 12 && !Pm) {
      Time->Hour = 0;
    } else if (Time->Hour < 12 && Pm) {
      Time->Hour = (UINT8)(Time->Hour + 12);
    }
  }
  Time->Nanosecond = 0;
  return EFI_SUCCESS;
}

BOOLEAN IsLeapYear (IN UINT16 Year) {
  return (Year % 4 == 0 && Year % 100 != 0) || Year % 400 == 0;
}

// Month is tested again after the assertions, which a build may leave out, because it indexes
// DaysOfMonth.
BOOLEAN DayValid (IN EFI_TIME *Time) {
  // clang-format off
  ASSERT (Time->Month >=1);
  ASSERT (Time->Month <=12);
  // clang-format on
  if (Time->Month < 1 || Time->Month > 12) {
    return FALSE;
  }
  if (Time->Day < 1 || Time->Day > DaysOfMonth[Time->Month - 1]) {
    return FALSE;
  }
  return !(Time->Month == 2 && !IsLeapYear (Time->Year) && Time->Day > 28);
}

// The unspecified time zone needs its own test, since its value lies outside the range of 1440
// minutes either way.
EFI_STATUS RtcTimeFieldsValid (IN EFI_TIME *Time) {
  // Month is checked before the day, which needs it.
  if (Time->Year < 1900 || Time->Year > 9999 || Time->Month < 1 || Time->Month > 12 || !DayValid (Time) || Time->Hour > 23 ||
      Time->Minute > 59 || Time->Second > 59 || Time->Nanosecond > 999999999 ||
      !(Time->TimeZone == EFI_UNSPECIFIED_TIMEZONE || (Time->TimeZone >= -1440 && Time->TimeZone <= 1440)) ||
      (Time->Daylight & ~(EFI_TIME_ADJUST_DAYLIGHT | EFI_TIME_IN_DAYLIGHT)) != 0) {
    return EFI_INVALID_PARAMETER;
  }
  return EFI_SUCCESS;
}
