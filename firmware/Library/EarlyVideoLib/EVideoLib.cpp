// The early console's text writer: cells, the cursor and progress words in
// video memory, word wrap, scrolling below the header rows, clearing, and
// the formatted print routines with their serial echo.
//
// Everything the console keeps is in video memory (the text page and the
// state block at 0xBFFD0), so the module itself holds no data and a later
// PEI pass continues where an earlier one left the cursor.
#include <Library/BaseLib.h>
#include <Library/DebugLib.h>
#include <Library/EarlyVideoLib.h>
#include <Library/IoLib.h>
#include <Library/PrintLib.h>
#include <Library/SerialPortLib.h>
#include <TarvexVideo.h>

namespace {

// Formatted text is cut to what fits this buffer, NUL included.
constexpr UINTN PrintBufferSize = 256;
// A run of non-blank characters longer than a row is cut into pieces of this.
constexpr UINTN LongestWord = EVIDEO_COLUMNS;
constexpr UINTN LastRow = EVIDEO_ROWS - 1;

// The terminal's erase-display sequence, ESC "[2J".
constexpr UINT8 EraseDisplay[] = {0x1B, 0x5B, 0x32, 0x4A};

UINTN CellAddress (UINTN Row, UINTN Col) {
  return EVIDEO_TEXT_PAGE + (Row * EVIDEO_COLUMNS + Col) * 2;
}

// Reports a column or row out of range: the assertion with its text, then
// the routine's "Invalid cursor setting" message. TRUE when both are fine.
BOOLEAN CheckLocation (UINTN Row, UINTN Col, CONST CHAR8 *ColText, CONST CHAR8 *RowText, CONST CHAR8 *Routine) {
  BOOLEAN ColValid = (BOOLEAN)(Col <= EVIDEO_COLUMNS);
  BOOLEAN RowValid = (BOOLEAN)(Row <= LastRow);
  if (!ColValid && DebugAssertEnabled ()) {
    DebugAssert (__FILE__, __LINE__, ColText);
  }
  if (!RowValid && DebugAssertEnabled ()) {
    DebugAssert (__FILE__, __LINE__, RowText);
  }
  if (!ColValid || !RowValid) {
    DEBUG ((DEBUG_ERROR, "%a: Invalid cursor setting\n", Routine));
    return FALSE;
  }
  return TRUE;
}

// A row down, or a scroll when the row is the last. A row beyond the last
// (a caller's bad argument) stays where it is without scrolling: its cells
// are refused by the cell check, so the call changes nothing on screen.
VOID AdvanceRow (UINTN *Row) {
  if (*Row + 1 <= LastRow) {
    (*Row)++;
  } else if (*Row == LastRow) {
    ScrollEVideoUp ();
  }
}

// The characters up to the next space, "\r", "\n" or NUL, at most a row.
UINTN WordLength (CONST CHAR8 *Word) {
  UINTN Length = 0;
  while (Length < LongestWord && Word[Length] != '\0' && Word[Length] != ' ' && Word[Length] != '\r' && Word[Length] != '\n') {
    Length++;
  }
  return Length;
}

// Row arguments are bytes: a larger row stays out of range instead of
// wrapping round onto the screen.
UINT8 RowArgument (UINTN Row) {
  return (UINT8)(Row > 0xFF ? 0xFF : Row);
}

}  // namespace

VOID EFIAPI WriteCharAtLocation (IN CHAR8 Char, IN UINT8 Attribute, IN UINT8 Row, IN UINT8 Col) {
  if (!CheckLocation (Row, Col, "Col <= 80", "Row <= (25-1)", __func__)) {
    return;
  }
  UINTN Address = CellAddress (Row, Col);
  if (Attribute == 0) {
    MmioWrite8 (Address, (UINT8)Char);
  } else {
    MmioWrite16 (Address, (UINT16)((Attribute << 8) | (UINT8)Char));
  }
}

VOID EFIAPI WriteCursorPosition (IN UINT8 Row, IN UINT8 Col) {
  if (!CheckLocation (Row, Col, "col <= 80", "row <= (25-1)", __func__)) {
    return;
  }
  MmioWrite16 (EVIDEO_STATE_CURSOR, (UINT16)(Row * EVIDEO_COLUMNS + Col));
}

UINT16 EFIAPI ReadCursorPosition (VOID) {
  return MmioRead16 (EVIDEO_STATE_CURSOR);
}

VOID EFIAPI RestoreCursorPosition (IN UINT16 Cursor) {
  MmioWrite16 (EVIDEO_STATE_CURSOR, Cursor);
}

VOID EFIAPI WriteProgressPosition (IN UINT16 CellIndex) {
  MmioWrite16 (EVIDEO_STATE_PROGRESS, (UINT16)(CellIndex * 2));
}

UINT16 EFIAPI ReadProgressPosition (VOID) {
  return MmioRead16 (EVIDEO_STATE_PROGRESS);
}

VOID EFIAPI BlankEVideoCells (IN UINT8 Row, IN UINT8 Col, IN UINTN Count) {
  if (Row > LastRow || Col >= EVIDEO_COLUMNS) {
    return;
  }
  UINTN Room = EVIDEO_CELL_COUNT - ((UINTN)Row * EVIDEO_COLUMNS + Col);
  if (Count > Room) {
    Count = Room;
  }
  // A row of blank cells, written a row at a time.
  UINT8 Blank[EVIDEO_ROW_BYTES];
  for (UINTN Index = 0; Index < sizeof (Blank); Index += 2) {
    Blank[Index] = (UINT8)(EVIDEO_BLANK_CELL & 0xFF);
    Blank[Index + 1] = (UINT8)(EVIDEO_BLANK_CELL >> 8);
  }
  UINTN Address = CellAddress (Row, Col);
  while (Count > 0) {
    UINTN Cells = Count < EVIDEO_COLUMNS ? Count : EVIDEO_COLUMNS;
    MmioWriteBuffer8 (Address, Cells * 2, Blank);
    Address += Cells * 2;
    Count -= Cells;
  }
}

VOID EFIAPI ClearEVideoScreen (IN BOOLEAN AlsoSerial) {
  BlankEVideoCells (0, 0, EVIDEO_CELL_COUNT);
  MmioWrite16 (EVIDEO_STATE_CURSOR, 0);
  if (AlsoSerial) {
    SerialPortWrite ((UINT8 *)EraseDisplay, sizeof (EraseDisplay));
  }
}

VOID EFIAPI ScrollEVideoUp (VOID) {
  UINT8 Line[EVIDEO_ROW_BYTES];
  for (UINTN Row = EVIDEO_SCROLL_TOP; Row < LastRow; Row++) {
    MmioReadBuffer8 (CellAddress (Row + 1, 0), sizeof (Line), Line);
    MmioWriteBuffer8 (CellAddress (Row, 0), sizeof (Line), Line);
  }
  BlankEVideoCells ((UINT8)LastRow, 0, EVIDEO_COLUMNS);
}

VOID EFIAPI WriteStringAtLocation (IN CONST CHAR8 *String, IN UINT8 Attribute, IN UINT8 Row, IN UINT8 Col) {
  UINTN CurrentRow = Row;
  UINTN CurrentCol = Col;
  UINTN Index = 0;
  while (String[Index] != '\0') {
    CHAR8 Char = String[Index];
    if (Char == '\n') {
      AdvanceRow (&CurrentRow);
      Index++;
    } else if (Char == '\r') {
      CurrentCol = 0;
      Index++;
    } else if (Char == ' ') {
      WriteCharAtLocation (' ', Attribute, RowArgument (CurrentRow), (UINT8)CurrentCol);
      CurrentCol++;
      if (CurrentCol > EVIDEO_COLUMNS) {
        CurrentCol = 0;
        AdvanceRow (&CurrentRow);
      }
      Index++;
    } else {
      UINTN Length = WordLength (String + Index);
      if (CurrentCol + Length > EVIDEO_COLUMNS) {
        CurrentCol = 0;
        AdvanceRow (&CurrentRow);
      }
      for (UINTN Offset = 0; Offset < Length; Offset++) {
        WriteCharAtLocation (String[Index + Offset], Attribute, RowArgument (CurrentRow), (UINT8)(CurrentCol + Offset));
      }
      CurrentCol += Length;
      Index += Length;
    }
  }
  WriteCursorPosition (RowArgument (CurrentRow), (UINT8)CurrentCol);
}

VOID EFIAPI WriteStringAtCursor (IN CONST CHAR8 *String, IN UINT8 Attribute) {
  UINTN Cursor = ReadCursorPosition ();
  if (Cursor == EVIDEO_CURSOR_OFF) {
    return;
  }
  if (Cursor >= EVIDEO_CELL_COUNT) {
    // Past the last row: continue at the start of the row above, which the
    // scroll turns into the last row.
    Cursor = Cursor - EVIDEO_COLUMNS - (Cursor % EVIDEO_COLUMNS);
    ScrollEVideoUp ();
  }
  WriteStringAtLocation (String, Attribute, RowArgument (Cursor / EVIDEO_COLUMNS), (UINT8)(Cursor % EVIDEO_COLUMNS));
}

VOID EFIAPI EVideoPrint (IN BOOLEAN AlsoSerial, IN UINT8 Attribute, IN CONST CHAR8 *Format, ...) {
  CHAR8 Buffer[PrintBufferSize];
  VA_LIST Marker;
  VA_START (Marker, Format);
  AsciiVSPrint (Buffer, sizeof (Buffer), Format, Marker);
  VA_END (Marker);
  WriteStringAtCursor (Buffer, Attribute);
  if (AlsoSerial) {
    SerialPortWrite ((UINT8 *)Buffer, AsciiStrLen (Buffer));
  }
}

VOID EFIAPI EVideoPrintAt (IN BOOLEAN AlsoSerial, IN UINT8 Attribute, IN UINT8 Row, IN UINT8 Col, IN CONST CHAR8 *Format, ...) {
  CHAR8 Buffer[PrintBufferSize];
  VA_LIST Marker;
  VA_START (Marker, Format);
  AsciiVSPrint (Buffer, sizeof (Buffer), Format, Marker);
  VA_END (Marker);
  WriteStringAtLocation (Buffer, Attribute, Row, Col);
  if (AlsoSerial) {
    SerialPortWrite ((UINT8 *)Buffer, AsciiStrLen (Buffer));
  }
}
