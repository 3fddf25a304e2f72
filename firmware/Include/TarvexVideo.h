// The ASIC's video function (function 1) as the early console addresses it:
// its configuration registers, the legacy VGA ports and the text page with
// the console's state block in video memory.
#pragma once

// Configuration registers of the video function (bus PcdPciExpressTarvexBus,
// device 0, function 1), through 0xCF8/0xCFC.
#define TVX_VIDEO_FUNCTION        1
#define TVX_VIDEO_CONFIG_INDEX    0x44  // 32-bit: control register offset, low two bits clear
#define TVX_VIDEO_CONFIG_DATA     0x48  // 0x48-0x4B: the four bytes of the selected register
#define TVX_VIDEO_ENABLE          0x80  // 16-bit: bit 0 set by the set-up
#define TVX_VIDEO_ENABLE_BIT      0x0001
#define TVX_VIDEO_CONTROL         0x94  // 32-bit
#define TVX_VIDEO_COLD_RESET_MASK 0x00000001
#define TVX_VIDEO_CONTROL_ON      0x00000002

// Control registers behind the configuration window.
#define TVX_VIDEO_DAC_INDEX     0x3C00  // selects an indexed DAC register
#define TVX_VIDEO_DAC_DATA      0x3C0A  // writes the selected one
#define TVX_VIDEO_TEXT_MODE     0x1C04
#define TVX_VIDEO_TEXT_MODE_ALL 0x1C1C

// The root port's bridge control register and its VGA Enable bit.
#define TVX_BRIDGE_CONTROL    0x3E
#define TVX_BRIDGE_VGA_ENABLE 0x0008

// Legacy VGA ports (colour addresses).
#define VGA_ATTRIBUTE_PORT    0x3C0  // index and data, by the flip-flop
#define VGA_MISC_OUTPUT_PORT  0x3C2  // write
#define VGA_SEQUENCER_INDEX   0x3C4
#define VGA_SEQUENCER_DATA    0x3C5
#define VGA_DAC_WRITE_INDEX   0x3C8
#define VGA_DAC_DATA          0x3C9
#define VGA_GRAPHICS_INDEX    0x3CE
#define VGA_GRAPHICS_DATA     0x3CF
#define VGA_CRTC_INDEX        0x3D4
#define VGA_CRTC_DATA         0x3D5
#define VGA_INPUT_STATUS_1    0x3DA  // read: resets the attribute flip-flop
#define VGA_EXTENSION_INDEX   0x3DE
#define VGA_EXTENSION_DATA    0x3DF
#define VGA_ATTRIBUTE_DISPLAY 0x20  // attribute index bit: palette address source, display on
#define VGA_SEQ_CLOCKING_MODE 0x01
#define VGA_SEQ_SCREEN_OFF    0x20
#define VGA_CRTC_CURSOR_START 0x0A
#define VGA_CRTC_CURSOR_OFF   0x20

// Video memory.
#define VGA_FONT_WINDOW        0xA0000  // plane 2 while the font is loaded
#define VGA_FONT_SLOT_SIZE     32       // bytes a glyph slot takes in plane 2
#define EVIDEO_TEXT_PAGE       0xB8000
#define EVIDEO_ROW_BYTES       160
#define EVIDEO_PAGE_BYTES      4000
#define EVIDEO_BLANK_CELL      0x0720  // a space, light grey on black
#define EVIDEO_BLANK_ATTRIBUTE 0x07

// The console's state block: the last 48 bytes of the legacy window.
#define EVIDEO_STATE_BASE     0xBFFD0
#define EVIDEO_STATE_SIZE     48
#define EVIDEO_STATE_CURSOR   0xBFFD2
#define EVIDEO_STATE_PROGRESS 0xBFFD6
