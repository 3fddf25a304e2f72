// The arguments of a debug message, packed behind each other in the widths
// of the image that sends the record.
#include "Library/ZtPeiDebugLibReportStatusCode/DebugRecordPacking.h"

namespace {

constexpr UINTN NumberSize = 4;
constexpr UINTN WideNumberSize = 8;
constexpr UINT64 Status32ErrorBit = 0x80000000;

BOOLEAN IsFlagOrWidth (CHAR8 Character) {
  return Character == '.' || Character == '-' || Character == '+' || Character == ' ' || (Character >= '0' && Character <= '9');
}

// Appends the low Size bytes of Value (little-endian) to the area. FALSE
// when they would run into the format string.
BOOLEAN PackArgument (CHAR8 *&BaseListMarker, CHAR8 *FormatString, UINT64 Value, UINTN Size) {
  CHAR8 *Slot = BaseListMarker;
  BaseListMarker += Size;
  if (BaseListMarker > FormatString) {
    return FALSE;
  }
  for (UINTN Index = 0; Index < Size; Index++) {
    Slot[Index] = (CHAR8)(Value >> (8 * Index));
  }
  return TRUE;
}

// A status as an image with PointerSize-byte statuses holds it: the error
// bit moves to the top of the narrower value.
UINT64 StatusInWidth (EFI_STATUS Status, UINTN PointerSize) {
  if (PointerSize >= sizeof (EFI_STATUS)) {
    return (UINT64)Status;
  }
  UINT64 Low = (UINT64)Status & (Status32ErrorBit - 1);
  return ((Status & MAX_BIT) != 0) ? (Low | Status32ErrorBit) : Low;
}

}  // namespace

BOOLEAN PackDebugArguments (IN CONST CHAR8 *Format, IN VA_LIST Marker, IN UINTN PointerSize, IN CHAR8 *BaseListMarker,
                            IN CHAR8 *FormatString) {
  for (CONST CHAR8 *Walk = Format; *Walk != '\0'; Walk++) {
    if (*Walk != '%') {
      continue;
    }
    Walk++;
    BOOLEAN Long = FALSE;
    for (; *Walk != '\0'; Walk++) {
      if (*Walk == 'L' || *Walk == 'l') {
        Long = TRUE;
      } else if (*Walk == '*') {
        if (!PackArgument (BaseListMarker, FormatString, (UINT32)VA_ARG (Marker, int), NumberSize)) {
          return FALSE;
        }
      } else if (!IsFlagOrWidth (*Walk)) {
        break;
      }
    }
    if (*Walk == '\0') {
      // A "%" that ends the format takes nothing.
      break;
    }

    UINT64 Value = 0;
    UINTN Size = 0;
    switch (*Walk) {
      case 'p':
        if (Long) {
          Value = VA_ARG (Marker, UINT64);
          Size = WideNumberSize;
        } else {
          Value = (UINTN)VA_ARG (Marker, VOID *);
          Size = PointerSize;
        }
        break;
      case 'X':
      case 'x':
      case 'd':
        if (Long) {
          Value = (UINT64)VA_ARG (Marker, INT64);
          Size = WideNumberSize;
        } else {
          Value = (UINT32)VA_ARG (Marker, int);
          Size = NumberSize;
        }
        break;
      case 's':
      case 'S':
      case 'a':
      case 'g':
      case 't':
        Value = (UINTN)VA_ARG (Marker, VOID *);
        Size = PointerSize;
        break;
      case 'c':
        Value = (UINTN)VA_ARG (Marker, int);
        Size = PointerSize;
        break;
      case 'r':
        Value = StatusInWidth (VA_ARG (Marker, EFI_STATUS), PointerSize);
        Size = PointerSize;
        break;
      default:
        // "%%" and unknown types carry no argument.
        continue;
    }
    if (!PackArgument (BaseListMarker, FormatString, Value, Size)) {
      return FALSE;
    }
  }
  return TRUE;
}
