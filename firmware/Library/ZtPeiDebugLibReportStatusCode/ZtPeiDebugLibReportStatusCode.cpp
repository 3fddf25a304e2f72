// Debug messages and assertions as status codes.
//
// Nothing is formatted here: a message travels as its format string and its
// arguments packed in order, an assertion as file, line and text. A status
// code listener elsewhere turns them into text. This library only decides
// whether a message goes out at all and what a failed assertion does next.
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/IoLib.h>
#include <Library/PcdLib.h>
#include <Library/ReportStatusCodeLib.h>
#include <Library/ZtPeiDebugLib.h>
#include <TvxModulePcds.h>

#include "Library/ZtPeiDebugLibReportStatusCode/DebugRecordPacking.h"

namespace {

// Debug message record: 4 bytes of padding, the error level, twelve 8-byte
// argument slots, then the format string with its NUL.
constexpr UINTN DebugRecordLevelOffset = 4;
constexpr UINTN DebugRecordArgumentsOffset = 8;
constexpr UINTN DebugRecordFormatOffset = 104;
constexpr UINTN DebugRecordMaxSize = 208;

// Assertion record: room for a data header, the line number, 8 unused bytes,
// then the file name and the description, each with its NUL.
constexpr UINTN AssertRecordLineOffset = 20;
constexpr UINTN AssertRecordNamesOffset = 32;
constexpr UINTN AssertRecordMaxSize = 200;

constexpr UINT8 DebugModeRegister = 0x80;
constexpr UINT8 DebugModeNormal = 0;
constexpr UINT8 DebugModeBreakpoint = 2;

}  // namespace

UINT8 EFIAPI ReadDebugModeByte (VOID) {
  UINT8 IndexPort = PatchPcdGet8 (PcdDebugCmosIndexPort);
  UINT8 SavedIndex = IoRead8 (IndexPort);
  IoWrite8 (IndexPort, DebugModeRegister);
  UINT8 Mode = IoRead8 (PatchPcdGet8 (PcdDebugCmosDataPort));
  IoWrite8 (IndexPort, SavedIndex);
  return Mode;
}

BOOLEAN EFIAPI DebugAssertEnabled (VOID) {
  return (BOOLEAN)((PatchPcdGet8 (PcdDebugPropertyMask) & DEBUG_PROPERTY_DEBUG_ASSERT_ENABLED) != 0);
}

BOOLEAN EFIAPI DebugPrintEnabled (VOID) {
  return (BOOLEAN)((PatchPcdGet8 (PcdDebugPropertyMask) & DEBUG_PROPERTY_DEBUG_PRINT_ENABLED) != 0);
}

BOOLEAN EFIAPI DebugCodeEnabled (VOID) {
  if ((PatchPcdGet8 (PcdDebugPropertyMask) & DEBUG_PROPERTY_DEBUG_CODE_ENABLED) == 0) {
    return FALSE;
  }
  return (BOOLEAN)(ReadDebugModeByte () != DebugModeNormal);
}

VOID EFIAPI DebugPrint (IN UINTN ErrorLevel, IN CONST CHAR8 *Format, ...) {
  if ((ErrorLevel & GetDebugPrintErrorLevel ()) == 0) {
    return;
  }
  ASSERT (Format != NULL);
  if (Format == nullptr) {
    return;
  }

  UINTN TotalSize = AsciiStrSize (Format) + DebugRecordFormatOffset;
  if (TotalSize > DebugRecordMaxSize) {
    return;
  }

  UINT64 Buffer[DebugRecordMaxSize / sizeof (UINT64)];
  CHAR8 *Record = (CHAR8 *)Buffer;
  UINT32 Level = (UINT32)ErrorLevel;
  CopyMem (Record + DebugRecordLevelOffset, &Level, sizeof (Level));
  CHAR8 *FormatString = Record + DebugRecordFormatOffset;
  CopyMem (FormatString, Format, AsciiStrSize (Format));

  // The arguments in the widths of this image's UINTN: the IA32 image packs
  // pointers, characters and statuses as 4 bytes, the host build as 8.
  VA_LIST Marker;
  VA_START (Marker, Format);
  BOOLEAN Packed = PackDebugArguments (Format, Marker, sizeof (UINTN), Record + DebugRecordArgumentsOffset, FormatString);
  VA_END (Marker);
  if (!Packed) {
    ASSERT_TEXT (Packed, "(CHAR8 *)BaseListMarker <= FormatString");
    return;
  }

  if ((PatchPcdGet8 (PcdReportStatusCodePropertyMask) & REPORT_STATUS_CODE_PROPERTY_DEBUG_CODE_ENABLED) != 0) {
    ReportStatusCodeEx (EFI_DEBUG_CODE, EFI_SOFTWARE_DXE_BS_DRIVER | EFI_DC_UNSPECIFIED, 0, nullptr,
                        &gEfiStatusCodeDataTypeDebugGuid, Record, TotalSize);
  }
}

VOID EFIAPI DebugAssert (IN CONST CHAR8 *FileName, IN UINTN LineNumber, IN CONST CHAR8 *Description) {
  UINTN FileNameSize = AsciiStrSize (FileName);
  UINTN DescriptionSize = AsciiStrSize (Description);

  // Keep the record within its limit: cut the description first, then the
  // file name (and drop the description).
  if (AssertRecordNamesOffset + FileNameSize + DescriptionSize > AssertRecordMaxSize) {
    if (AssertRecordNamesOffset + FileNameSize < AssertRecordMaxSize) {
      DescriptionSize = AssertRecordMaxSize - AssertRecordNamesOffset - FileNameSize;
    } else {
      DescriptionSize = 1;
      FileNameSize = AssertRecordMaxSize - AssertRecordNamesOffset - DescriptionSize;
    }
  }

  UINT64 Buffer[AssertRecordMaxSize / sizeof (UINT64)];
  CHAR8 *Record = (CHAR8 *)Buffer;
  UINT32 Line = (UINT32)LineNumber;
  CopyMem (Record + AssertRecordLineOffset, &Line, sizeof (Line));
  CHAR8 *Names = Record + AssertRecordNamesOffset;
  CopyMem (Names, FileName, FileNameSize - 1);
  Names[FileNameSize - 1] = '\0';
  CopyMem (Names + FileNameSize, Description, DescriptionSize - 1);
  Names[FileNameSize + DescriptionSize - 1] = '\0';

  if ((PatchPcdGet8 (PcdReportStatusCodePropertyMask) & REPORT_STATUS_CODE_PROPERTY_ERROR_CODE_ENABLED) != 0) {
    ReportStatusCodeEx (EFI_ERROR_CODE | EFI_ERROR_UNRECOVERED, EFI_SOFTWARE_DXE_BS_DRIVER | EFI_SW_EC_ILLEGAL_SOFTWARE_STATE, 0,
                        nullptr, nullptr, Record, AssertRecordNamesOffset + FileNameSize + DescriptionSize);
  }

  if (ReadDebugModeByte () == DebugModeNormal) {
    return;
  }
  if (ReadDebugModeByte () == DebugModeBreakpoint) {
    CpuBreakpoint ();
  } else {
    CpuDeadLoop ();
  }
}
