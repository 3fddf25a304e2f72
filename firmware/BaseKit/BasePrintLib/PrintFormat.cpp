// The formatting engine of the print library, shared by the ASCII and UTF-16
// entry points as one template over the format and output character types.
//
// Output goes straight into the caller's buffer; once it is full the engine
// stops, so a long field or a huge width costs no more than the buffer. The
// only scratch is the digit array of one number (at most 20 digits for a
// 64-bit value; separators and padding are produced while writing).
//
// Characters move between the two widths as follows: an ASCII character
// widens to the UTF-16 unit of the same value; a UTF-16 unit above 0x7F has
// no ASCII form and becomes '?' in ASCII output. %c takes its int argument
// as a UTF-16 unit.
#include "PrintFormat.h"

namespace {

// Where the characters go, and how many have gone there.
template <typename OutputChar>
struct PRINT_OUTPUT {
  OutputChar *Buffer;
  UINTN Limit;  // characters that fit before the NUL
  UINTN Count;  // characters written so far
};

// One parsed directive: its flags, width, precision and argument size.
// Each member starts out cleared by its own initializer, which (unlike a
// zeroed aggregate) does not become a memset call in an unoptimised build.
struct PRINT_DIRECTIVE {
  BOOLEAN LeftAlign = FALSE;
  BOOLEAN ForceSign = FALSE;
  BOOLEAN SpaceSign = FALSE;
  BOOLEAN ZeroPad = FALSE;
  BOOLEAN Thousands = FALSE;
  BOOLEAN HasPrecision = FALSE;
  BOOLEAN Long = FALSE;
  UINTN Width = 0;
  UINTN Precision = 0;
};

// Widths and precisions saturate here; no buffer is ever this large, so a
// saturated field is cut like any other long one.
constexpr UINTN MAX_FIELD = 0x00FFFFFF;

constexpr CONST CHAR8 NullString[] = "<null string>";
constexpr CONST CHAR8 NullGuid[] = "<null guid>";
constexpr CONST CHAR8 LowerDigits[] = "0123456789abcdef";
constexpr CONST CHAR8 UpperDigits[] = "0123456789ABCDEF";

// Characters of "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x".
constexpr UINTN GUID_TEXT_LENGTH = 36;

// The value of a format or string character as an unsigned code unit.
inline UINT32 CharUnit (CHAR8 Character) {
  return (UINT8)Character;
}

inline UINT32 CharUnit (CHAR16 Character) {
  return Character;
}

template <typename OutputChar>
inline BOOLEAN IsFull (CONST PRINT_OUTPUT<OutputChar> &Output) {
  return (BOOLEAN)(Output.Count >= Output.Limit);
}

// Writes one code unit. Wide says that it comes from UTF-16 text; such a
// unit above 0x7F becomes '?' in ASCII output.
template <typename OutputChar>
VOID PutUnit (PRINT_OUTPUT<OutputChar> &Output, UINT32 Unit, BOOLEAN Wide) {
  if (IsFull (Output)) {
    return;
  }
  if constexpr (sizeof (OutputChar) == 1) {
    if (Wide && Unit > 0x7F) {
      Unit = '?';
    }
  }
  Output.Buffer[Output.Count++] = (OutputChar)Unit;
}

template <typename OutputChar>
VOID PutRepeated (PRINT_OUTPUT<OutputChar> &Output, UINT32 Unit, UINTN Count) {
  for (UINTN Index = 0; Index < Count && !IsFull (Output); Index++) {
    PutUnit (Output, Unit, FALSE);
  }
}

// Spaces before a right-aligned field of Length characters.
template <typename OutputChar>
VOID PadBefore (PRINT_OUTPUT<OutputChar> &Output, CONST PRINT_DIRECTIVE &Directive, UINTN Length) {
  if (!Directive.LeftAlign && Directive.Width > Length) {
    PutRepeated (Output, ' ', Directive.Width - Length);
  }
}

// Spaces after a left-aligned field of Length characters.
template <typename OutputChar>
VOID PadAfter (PRINT_OUTPUT<OutputChar> &Output, CONST PRINT_DIRECTIVE &Directive, UINTN Length) {
  if (Directive.LeftAlign && Directive.Width > Length) {
    PutRepeated (Output, ' ', Directive.Width - Length);
  }
}

// Length of String, looking at no more than Limit characters.
template <typename StringChar>
UINTN BoundedLength (CONST StringChar *String, UINTN Limit) {
  UINTN Length = 0;
  while (Length < Limit && String[Length] != 0) {
    Length++;
  }
  return Length;
}

// A string argument (%a, %s, and the text of %r): at most Precision
// characters of it, padded to Width. The text is copied unchanged.
template <typename OutputChar, typename StringChar>
VOID PutStringField (PRINT_OUTPUT<OutputChar> &Output, CONST PRINT_DIRECTIVE &Directive, CONST StringChar *String) {
  if (String == nullptr) {
    PutStringField (Output, Directive, NullString);
    return;
  }
  UINTN Length = BoundedLength (String, Directive.HasPrecision ? Directive.Precision : MAX_FIELD);
  PadBefore (Output, Directive, Length);
  for (UINTN Index = 0; Index < Length && !IsFull (Output); Index++) {
    PutUnit (Output, CharUnit (String[Index]), (BOOLEAN)(sizeof (StringChar) == 2));
  }
  PadAfter (Output, Directive, Length);
}

// Divides Value by 10 in place and returns the remainder. The long division
// goes in 16-bit steps, so every partial dividend stays below 10 << 16 and
// 32-bit division is enough: the IA32 build needs no 64-bit division helper.
UINT32 DivideBy10 (UINT64 &Value) {
  if ((Value >> 32) == 0) {
    UINT32 Small = (UINT32)Value;
    Value = Small / 10;
    return Small % 10;
  }
  UINT64 Quotient = 0;
  UINT32 Remainder = 0;
  for (INT32 Shift = 48; Shift >= 0; Shift -= 16) {
    UINT32 Part = (Remainder << 16) | (UINT32)((Value >> Shift) & 0xFFFF);
    Quotient = (Quotient << 16) | (Part / 10);
    Remainder = Part % 10;
  }
  Value = Quotient;
  return Remainder;
}

// A number field: Magnitude in Radix (10 or 16), with a '-' when Negative,
// the '+' or ' ' sign flags when Signed, at least Precision digits, ','
// between groups of three decimal digits, and padding to Width (zeros after
// the sign with the "0" flag and no precision, spaces otherwise).
template <typename OutputChar>
VOID PutNumber (PRINT_OUTPUT<OutputChar> &Output, CONST PRINT_DIRECTIVE &Directive, UINT64 Magnitude, BOOLEAN Negative,
                BOOLEAN Signed, UINT32 Radix, BOOLEAN UpperCase) {
  // Least significant digit first.
  CHAR8 Digits[20];
  UINTN DigitCount = 0;
  CONST CHAR8 *DigitSet = UpperCase ? UpperDigits : LowerDigits;
  do {
    UINT32 Digit;
    if (Radix == 16) {
      Digit = (UINT32)(Magnitude & 0xF);
      Magnitude >>= 4;
    } else {
      Digit = DivideBy10 (Magnitude);
    }
    Digits[DigitCount++] = DigitSet[Digit];
  } while (Magnitude != 0 && DigitCount < ARRAY_SIZE (Digits));

  UINT32 Sign = 0;
  if (Negative) {
    Sign = '-';
  } else if (Signed && Directive.ForceSign) {
    Sign = '+';
  } else if (Signed && Directive.SpaceSign) {
    Sign = ' ';
  }

  UINTN Total = DigitCount;
  if (Directive.HasPrecision && Directive.Precision > Total) {
    Total = Directive.Precision;
  }
  BOOLEAN Thousands = (BOOLEAN)(Directive.Thousands && Radix == 10);
  UINTN Length = Total + (Thousands ? (Total - 1) / 3 : 0) + (Sign != 0 ? 1 : 0);
  UINTN Padding = Directive.Width > Length ? Directive.Width - Length : 0;
  BOOLEAN ZeroPad = (BOOLEAN)(Directive.ZeroPad && !Directive.LeftAlign && !Directive.HasPrecision);

  if (!Directive.LeftAlign && !ZeroPad) {
    PutRepeated (Output, ' ', Padding);
  }
  if (Sign != 0) {
    PutUnit (Output, Sign, FALSE);
  }
  if (ZeroPad) {
    PutRepeated (Output, '0', Padding);
  }
  UINTN LeadingZeros = Total - DigitCount;
  for (UINTN Index = 0; Index < Total && !IsFull (Output); Index++) {
    if (Thousands && Index != 0 && (Total - Index) % 3 == 0) {
      PutUnit (Output, ',', FALSE);
    }
    UINT32 Digit = Index < LeadingZeros ? '0' : (UINT8)Digits[Total - 1 - Index];
    PutUnit (Output, Digit, FALSE);
  }
  if (Directive.LeftAlign) {
    PutRepeated (Output, ' ', Padding);
  }
}

// Value as exactly DigitCount lower-case hex digits (no padding rules).
template <typename OutputChar>
VOID PutHexDigits (PRINT_OUTPUT<OutputChar> &Output, UINT32 Value, UINTN DigitCount) {
  for (UINTN Index = DigitCount; Index > 0; Index--) {
    PutUnit (Output, (UINT8)LowerDigits[(Value >> ((Index - 1) * 4)) & 0xF], FALSE);
  }
}

// A GUID in its registry form, padded to Width.
template <typename OutputChar>
VOID PutGuid (PRINT_OUTPUT<OutputChar> &Output, CONST PRINT_DIRECTIVE &Directive, CONST EFI_GUID *Guid) {
  if (Guid == nullptr) {
    PutStringField (Output, Directive, NullGuid);
    return;
  }
  PadBefore (Output, Directive, GUID_TEXT_LENGTH);
  PutHexDigits (Output, Guid->Data1, 8);
  PutUnit (Output, '-', FALSE);
  PutHexDigits (Output, Guid->Data2, 4);
  PutUnit (Output, '-', FALSE);
  PutHexDigits (Output, Guid->Data3, 4);
  PutUnit (Output, '-', FALSE);
  for (UINTN Index = 0; Index < ARRAY_SIZE (Guid->Data4); Index++) {
    if (Index == 2) {
      PutUnit (Output, '-', FALSE);
    }
    PutHexDigits (Output, Guid->Data4[Index], 2);
  }
  PadAfter (Output, Directive, GUID_TEXT_LENGTH);
}

// An EFI_STATUS as its name, or as "0x" and the eight upper-case hex digits
// of its 32-bit form (the error bit shown as bit 31) when it has none.
template <typename OutputChar>
VOID PutStatus (PRINT_OUTPUT<OutputChar> &Output, CONST PRINT_DIRECTIVE &Directive, UINTN Status) {
  CONST CHAR8 *Name = BasePrintLibStatusName (Status);
  if (Name != nullptr) {
    PutStringField (Output, Directive, Name);
    return;
  }
  UINT32 Value = (UINT32)(Status & ~(UINTN)MAX_BIT);
  if ((Status & (UINTN)MAX_BIT) != 0) {
    Value |= 0x80000000U;
  }
  CHAR8 Text[11];
  Text[0] = '0';
  Text[1] = 'x';
  for (UINTN Index = 0; Index < 8; Index++) {
    Text[2 + Index] = UpperDigits[(Value >> ((7 - Index) * 4)) & 0xF];
  }
  Text[10] = '\0';
  PutStringField (Output, Directive, Text);
}

// Reads a decimal field (width or precision) at Format[Index], saturating at
// MAX_FIELD; Index moves past the digits.
template <typename FormatChar>
UINTN ReadDecimal (CONST FormatChar *Format, UINTN &Index) {
  UINTN Value = 0;
  while (CharUnit (Format[Index]) >= '0' && CharUnit (Format[Index]) <= '9') {
    Value = Value * 10 + (CharUnit (Format[Index]) - '0');
    if (Value > MAX_FIELD) {
      Value = MAX_FIELD;
    }
    Index++;
  }
  return Value;
}

}  // namespace

template <typename FormatChar, typename OutputChar>
UINTN BasePrintLibFormat (OUT OutputChar *Buffer, IN UINTN MaxCharacters, IN CONST FormatChar *Format, IN VA_LIST Marker) {
  constexpr BOOLEAN WideFormat = (BOOLEAN)(sizeof (FormatChar) == 2);
  PRINT_OUTPUT<OutputChar> Output = {Buffer, MaxCharacters, 0};
  if (Format == nullptr) {
    Buffer[0] = 0;
    return 0;
  }

  VA_LIST Arguments;
  VA_COPY (Arguments, Marker);
  UINTN Index = 0;
  while (!IsFull (Output)) {
    UINT32 Character = CharUnit (Format[Index]);
    if (Character == 0) {
      break;
    }
    Index++;

    // Line ends of the format reach the console as "\r\n"; a "\r" the
    // format already has next to its "\n", before or after it, is not
    // doubled.
    if (Character == '\r' && CharUnit (Format[Index]) == '\n') {
      Index++;
      Character = '\n';
    } else if (Character == '\n' && CharUnit (Format[Index]) == '\r') {
      Index++;
    }
    if (Character == '\n') {
      PutUnit (Output, '\r', FALSE);
      PutUnit (Output, '\n', FALSE);
      continue;
    }
    if (Character != '%') {
      PutUnit (Output, Character, WideFormat);
      continue;
    }

    PRINT_DIRECTIVE Directive;
    for (;; Index++) {
      UINT32 Flag = CharUnit (Format[Index]);
      if (Flag == '-') {
        Directive.LeftAlign = TRUE;
      } else if (Flag == '+') {
        Directive.ForceSign = TRUE;
      } else if (Flag == ' ') {
        Directive.SpaceSign = TRUE;
      } else if (Flag == '0') {
        Directive.ZeroPad = TRUE;
      } else if (Flag == ',') {
        Directive.Thousands = TRUE;
      } else {
        break;
      }
    }

    if (CharUnit (Format[Index]) == '*') {
      Index++;
      INT32 Width = VA_ARG (Arguments, int);
      // A negative width asks for left alignment.
      if (Width < 0) {
        Directive.LeftAlign = TRUE;
      }
      UINTN Magnitude = Width < 0 ? 0U - (UINT32)Width : (UINT32)Width;
      Directive.Width = Magnitude > MAX_FIELD ? MAX_FIELD : Magnitude;
    } else {
      Directive.Width = ReadDecimal (Format, Index);
    }

    if (CharUnit (Format[Index]) == '.') {
      Index++;
      if (CharUnit (Format[Index]) == '*') {
        Index++;
        INT32 Precision = VA_ARG (Arguments, int);
        // A negative precision counts as none.
        if (Precision >= 0) {
          Directive.HasPrecision = TRUE;
          Directive.Precision = (UINTN)Precision > MAX_FIELD ? MAX_FIELD : (UINTN)Precision;
        }
      } else {
        Directive.HasPrecision = TRUE;
        Directive.Precision = ReadDecimal (Format, Index);
      }
    }

    while (CharUnit (Format[Index]) == 'l' || CharUnit (Format[Index]) == 'L') {
      Directive.Long = TRUE;
      Index++;
    }

    UINT32 Type = CharUnit (Format[Index]);
    if (Type == 0) {
      // The format ends inside the directive: nothing more to print.
      break;
    }
    Index++;

    switch (Type) {
      case '%':
        PutUnit (Output, '%', FALSE);
        break;

      case 'c': {
        UINT32 Unit = (UINT32)VA_ARG (Arguments, int) & 0xFFFF;
        PadBefore (Output, Directive, 1);
        PutUnit (Output, Unit, TRUE);
        PadAfter (Output, Directive, 1);
        break;
      }

      case 'a':  // NOLINT(bugprone-branch-clone): an ASCII string, not the UTF-16 one below
        PutStringField (Output, Directive, VA_ARG (Arguments, CONST CHAR8 *));
        break;

      case 's':
      case 'S':
        PutStringField (Output, Directive, VA_ARG (Arguments, CONST CHAR16 *));
        break;

      case 'd':
      case 'i': {
        INT64 Value = Directive.Long ? VA_ARG (Arguments, INT64) : (INT64)VA_ARG (Arguments, int);
        UINT64 Magnitude = Value < 0 ? 0ULL - (UINT64)Value : (UINT64)Value;
        PutNumber (Output, Directive, Magnitude, (BOOLEAN)(Value < 0), TRUE, 10, FALSE);
        break;
      }

      case 'u':
      case 'x':
      case 'X': {
        UINT64 Value = Directive.Long ? VA_ARG (Arguments, UINT64) : (UINT64)VA_ARG (Arguments, unsigned int);
        PutNumber (Output, Directive, Value, FALSE, FALSE, Type == 'u' ? 10 : 16, (BOOLEAN)(Type == 'X'));
        break;
      }

      case 'p': {
        UINTN Address = (UINTN)VA_ARG (Arguments, VOID *);
        Directive.HasPrecision = TRUE;
        Directive.Precision = 2 * sizeof (VOID *);
        PutNumber (Output, Directive, Address, FALSE, FALSE, 16, TRUE);
        break;
      }

      case 'g':
        PutGuid (Output, Directive, VA_ARG (Arguments, CONST EFI_GUID *));
        break;

      case 'r':
        PutStatus (Output, Directive, VA_ARG (Arguments, UINTN));
        break;

      default:
        // An unknown type: drop the "%" and its flags and let the character
        // itself be printed as ordinary format text (a "\n" still becomes
        // "\r\n").
        Index--;
        break;
    }
  }
  VA_END (Arguments);

  Buffer[Output.Count] = 0;
  return Output.Count;
}

template UINTN BasePrintLibFormat<CHAR8, CHAR8> (CHAR8 *, UINTN, CONST CHAR8 *, VA_LIST);
template UINTN BasePrintLibFormat<CHAR16, CHAR8> (CHAR8 *, UINTN, CONST CHAR16 *, VA_LIST);
template UINTN BasePrintLibFormat<CHAR16, CHAR16> (CHAR16 *, UINTN, CONST CHAR16 *, VA_LIST);
