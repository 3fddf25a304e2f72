// Bringing the early console up: the legacy VGA path through the root port,
// the video function's enables, and on the first PEI pass of an ASIC reset
// sequence the whole 80 x 25 colour text mode (DAC set-up, palette,
// registers, font in plane 2, blank page, zeroed state block).
//
// The order of the writes is the hardware's contract; each step below is
// one step of that order.
#include <Library/DebugLib.h>
#include <Library/EarlyVideoLib.h>
#include <Library/IoLib.h>
#include <Library/PcdLib.h>
#include <Library/PciLib.h>
#include <Library/TarvexResetSequenceLib.h>
#include <TarvexVideo.h>
#include <TvxModulePcds.h>

#include "Library/EarlyVideoLib/EVideoFont.h"
#include "Library/EarlyVideoLib/EVideoModeTables.h"

namespace {

UINTN VideoRegister (UINTN Register) {
  return PCI_LIB_ADDRESS (FixedPcdGet8 (PcdPciExpressTarvexBus), 0, TVX_VIDEO_FUNCTION, Register);
}

// A control register of the video function is reached by selecting its
// 32-bit register in the index and then moving bytes through the data window.
VOID ControlWrite8 (UINT32 Register, UINT8 Value) {
  PciWrite32 (VideoRegister (TVX_VIDEO_CONFIG_INDEX), Register & ~(UINT32)0x3);
  PciWrite8 (VideoRegister (TVX_VIDEO_CONFIG_DATA + (Register & 0x3)), Value);
}

VOID ControlWrite32 (UINT32 Register, UINT32 Value) {
  PciWrite32 (VideoRegister (TVX_VIDEO_CONFIG_INDEX), Register & ~(UINT32)0x3);
  PciWrite32 (VideoRegister (TVX_VIDEO_CONFIG_DATA), Value);
}

// An index/data register pair written in one 16-bit access: the index on
// the index port, the value on the port above it.
VOID WriteIndexed (UINTN IndexPort, UINT8 Index, UINT8 Value) {
  IoWrite16 (IndexPort, (UINT16)((Value << 8) | Index));
}

VOID ProgramDacSetup (VOID) {
  for (CONST EVIDEO_DAC_SETUP_ENTRY &Entry : mEVideoDacSetup) {
    if (Entry.Kind == EVIDEO_DAC_SETUP_PORT) {
      IoWrite8 (Entry.Register, Entry.Value);
    } else {
      ControlWrite8 (Entry.Register, Entry.Value);
    }
  }
  WriteIndexed (VGA_SEQUENCER_INDEX, VGA_SEQ_CLOCKING_MODE, VGA_SEQ_SCREEN_OFF);
}

// A 6-bit DAC level from a pair of code bits: a third, two thirds, or both.
UINT8 DacLevel (UINT8 Code, UINT8 ThirdBit, UINT8 TwoThirdsBit) {
  return (UINT8)(((Code & ThirdBit) != 0 ? 0x15 : 0) + ((Code & TwoThirdsBit) != 0 ? 0x2A : 0));
}

VOID LoadPalette (VOID) {
  IoWrite8 (VGA_DAC_WRITE_INDEX, 0);
  for (UINT8 Code : mEVideoPaletteCodes) {
    IoWrite8 (VGA_DAC_DATA, DacLevel (Code, 0x20, 0x04));
    IoWrite8 (VGA_DAC_DATA, DacLevel (Code, 0x10, 0x02));
    IoWrite8 (VGA_DAC_DATA, DacLevel (Code, 0x08, 0x01));
  }
}

VOID SetTextMode (VOID) {
  ControlWrite32 (TVX_VIDEO_TEXT_MODE, 0x00000002);
  ControlWrite32 (TVX_VIDEO_TEXT_MODE_ALL, 0xFFFFFFFF);
  WriteIndexed (VGA_EXTENSION_INDEX, 0x03, 0x00);
  // Sequencer register 1 stays off until the screen is switched on.
  for (UINT8 Index = 2; Index <= 4; Index++) {
    WriteIndexed (VGA_SEQUENCER_INDEX, Index, mEVideoSequencer[Index - 1]);
  }
  IoWrite8 (VGA_MISC_OUTPUT_PORT, 0x67);
  for (UINTN Index = 0; Index < sizeof (mEVideoCrtc); Index++) {
    WriteIndexed (VGA_CRTC_INDEX, (UINT8)Index, mEVideoCrtc[Index]);
  }
  IoRead8 (VGA_INPUT_STATUS_1);  // the attribute flip-flop to "index"
  for (UINTN Index = 0; Index < sizeof (mEVideoAttribute); Index++) {
    IoWrite8 (VGA_ATTRIBUTE_PORT, (UINT8)Index);
    IoWrite8 (VGA_ATTRIBUTE_PORT, mEVideoAttribute[Index]);
  }
  for (UINTN Index = 0; Index < sizeof (mEVideoGraphics); Index++) {
    WriteIndexed (VGA_GRAPHICS_INDEX, (UINT8)Index, mEVideoGraphics[Index]);
  }
  IoRead8 (VGA_INPUT_STATUS_1);
  IoWrite8 (VGA_ATTRIBUTE_PORT, VGA_ATTRIBUTE_DISPLAY);
}

// The font goes to plane 2 with odd/even addressing off; glyph n fills the
// first 16 bytes of its 32-byte slot. Text-mode routing is restored after.
VOID LoadFont (VOID) {
  WriteIndexed (VGA_SEQUENCER_INDEX, 0x02, 0x04);
  WriteIndexed (VGA_SEQUENCER_INDEX, 0x04, 0x07);
  WriteIndexed (VGA_GRAPHICS_INDEX, 0x04, 0x02);
  WriteIndexed (VGA_GRAPHICS_INDEX, 0x05, 0x00);
  WriteIndexed (VGA_GRAPHICS_INDEX, 0x06, 0x00);
  for (UINTN Glyph = 0; Glyph < EVIDEO_GLYPH_COUNT; Glyph++) {
    MmioWriteBuffer8 (VGA_FONT_WINDOW + Glyph * VGA_FONT_SLOT_SIZE, EVIDEO_GLYPH_HEIGHT,
                      &gEVideoFont[Glyph * EVIDEO_GLYPH_HEIGHT]);
  }
  WriteIndexed (VGA_SEQUENCER_INDEX, 0x02, mEVideoSequencer[1]);
  WriteIndexed (VGA_SEQUENCER_INDEX, 0x04, mEVideoSequencer[3]);
  WriteIndexed (VGA_GRAPHICS_INDEX, 0x04, mEVideoGraphics[4]);
  WriteIndexed (VGA_GRAPHICS_INDEX, 0x05, mEVideoGraphics[5]);
  WriteIndexed (VGA_GRAPHICS_INDEX, 0x06, mEVideoGraphics[6]);
}

VOID ZeroConsoleState (VOID) {
  CONST UINT8 Zero[EVIDEO_STATE_SIZE] = {};
  MmioWriteBuffer8 (EVIDEO_STATE_BASE, sizeof (Zero), Zero);
}

}  // namespace

VOID EFIAPI InitEVideo (VOID) {
  DEBUG ((DEBUG_INFO, "%a\n", __func__));
  // The pass is asked anew before each step that depends on it, as the
  // hardware's register says it at that moment.
  if (FirstTimePei ()) {
    AuxVideoCheck ();
  }

  // Legacy VGA cycles reach the ASIC only through the root port's VGA Enable.
  PciWrite16 (
      PCI_LIB_ADDRESS (0, PatchPcdGet8 (PcdTarvexRootPortDevice), PatchPcdGet8 (PcdTarvexRootPortFunction), TVX_BRIDGE_CONTROL),
      TVX_BRIDGE_VGA_ENABLE);
  PciWrite16 (VideoRegister (TVX_VIDEO_ENABLE), (UINT16)(PciRead16 (VideoRegister (TVX_VIDEO_ENABLE)) | TVX_VIDEO_ENABLE_BIT));

  if (FirstTimePei ()) {
    ProgramDacSetup ();
    LoadPalette ();
    SetTextMode ();
    LoadFont ();
    BlankEVideoCells (0, 0, EVIDEO_CELL_COUNT);
    ZeroConsoleState ();
  }

  // The console draws no hardware cursor.
  IoWrite8 (VGA_CRTC_INDEX, VGA_CRTC_CURSOR_START);
  UINT8 CursorStart = IoRead8 (VGA_CRTC_DATA);
  IoWrite8 (VGA_CRTC_DATA, (UINT8)(CursorStart | VGA_CRTC_CURSOR_OFF));

  WriteIndexed (VGA_SEQUENCER_INDEX, VGA_SEQ_CLOCKING_MODE, mEVideoSequencer[0]);
  ControlWrite8 (TVX_VIDEO_DAC_INDEX, 0x1E);
  ControlWrite8 (TVX_VIDEO_DAC_DATA, 0x10);

  PciWrite32 (VideoRegister (TVX_VIDEO_CONTROL), PciRead32 (VideoRegister (TVX_VIDEO_CONTROL)) | TVX_VIDEO_CONTROL_ON);

  if (!FirstTimePei ()) {
    IrcCrcTableRefresh ();
  }
}
