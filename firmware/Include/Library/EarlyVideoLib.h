// The early 80 x 25 text console on the ASIC's video function, reached
// through the legacy VGA ports and the text page at 0xB8000. Its state (the
// cursor and progress words) lives in video memory, not in module data.
#pragma once

#include <Base.h>

// Text page geometry.
#define EVIDEO_COLUMNS    80
#define EVIDEO_ROWS       25
#define EVIDEO_CELL_COUNT (EVIDEO_COLUMNS * EVIDEO_ROWS)
// Rows 0 to EVIDEO_SCROLL_TOP - 1 hold the splash header and never scroll.
#define EVIDEO_SCROLL_TOP 5

// The cursor word that switches the console off (honoured, never stored).
#define EVIDEO_CURSOR_OFF 0xFFFF

// Brings the console up: on the first PEI pass the whole text-mode set-up
// (DAC, palette, registers, font, blank screen, zeroed state block); on
// later passes only the bridge, enable and screen-on steps and the text
// page refresh. Writes the root port's bridge control, the video function's
// configuration registers and the VGA ports and memory.
VOID EFIAPI InitEVideo (VOID);

// Writes Char into cell (Row, Col) and, when Attribute is not 0, Attribute
// into its attribute byte; the cursor does not move. Column 80 is the cell
// after the last of the row (column 0 of the next row). Out-of-range
// arguments raise an assertion, print "Invalid cursor setting" and write
// nothing.
VOID EFIAPI WriteCharAtLocation (IN CHAR8 Char, IN UINT8 Attribute, IN UINT8 Row, IN UINT8 Col);
// Stores Row x 80 + Col as the cursor word; checks its arguments as above.
VOID EFIAPI WriteCursorPosition (IN UINT8 Row, IN UINT8 Col);
// The cursor word: the cell index of the next character, or EVIDEO_CURSOR_OFF.
UINT16 EFIAPI ReadCursorPosition (VOID);
// Stores a cursor word read with ReadCursorPosition back as it was.
VOID EFIAPI RestoreCursorPosition (IN UINT16 Cursor);
// Stores CellIndex x 2 as the progress word (the byte offset of the cell
// where later boot stages draw the progress indicator).
VOID EFIAPI WriteProgressPosition (IN UINT16 CellIndex);
// The progress word as stored.
UINT16 EFIAPI ReadProgressPosition (VOID);

// Fills the page with blank cells (0x0720) and sets the cursor to 0; with
// AlsoSerial, sends the terminal's erase-display sequence to the serial port.
VOID EFIAPI ClearEVideoScreen (IN BOOLEAN AlsoSerial);
// Moves rows 6-24 up one row and blanks row 24; rows 0-4 stay.
VOID EFIAPI ScrollEVideoUp (VOID);
// Fills Count cells from (Row, Col) on with blank cells (0x0720), row after
// row; cells past the end of the page, and rows or columns out of range, are
// not written.
VOID EFIAPI BlankEVideoCells (IN UINT8 Row, IN UINT8 Col, IN UINTN Count);

// Formats into a 256-byte buffer (longer output is cut) and writes the text
// at the cursor, unless the console is switched off; with AlsoSerial the
// same bytes go to the serial port in any case.
VOID EFIAPI EVideoPrint (IN BOOLEAN AlsoSerial, IN UINT8 Attribute, IN CONST CHAR8 *Format, ...);
// The same, written from (Row, Col) whatever the cursor word says.
VOID EFIAPI EVideoPrintAt (IN BOOLEAN AlsoSerial, IN UINT8 Attribute, IN UINT8 Row, IN UINT8 Col, IN CONST CHAR8 *Format, ...);

// The text writer: writes String from (Row, Col) with word wrap (a word that
// does not fit the rest of the row moves whole to the next row; a run of
// more than 80 non-blank characters is cut every 80), "\n" a row down,
// "\r" to column 0, scrolling below row 24, and stores the cursor after it.
VOID EFIAPI WriteStringAtLocation (IN CONST CHAR8 *String, IN UINT8 Attribute, IN UINT8 Row, IN UINT8 Col);
// Writes String at the cursor, scrolling first when the cursor is past the
// last row; does nothing while the console is switched off.
VOID EFIAPI WriteStringAtCursor (IN CONST CHAR8 *String, IN UINT8 Attribute);

// Steps of the console's bring-up that live in the module (Init/TvxInitPeim):
// InitEVideo calls AuxVideoCheck first on the first pass and
// IrcCrcTableRefresh last on later passes.
//
// Waits up to one second for the video function to drop its cold-reset
// mask bit (configuration register 0x94 bit 0), then clears it itself.
VOID EFIAPI AuxVideoCheck (VOID);
// Writes every cell of the visible text page again with its own contents.
VOID EFIAPI IrcCrcTableRefresh (VOID);
