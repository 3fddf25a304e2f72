// The register values of the console's 80 x 25 colour text mode and the
// video function's DAC set-up, in the order InitEVideo writes them.
#pragma once

#include <Base.h>
#include <TarvexVideo.h>

// One write of the DAC set-up: Kind 1 is a byte to the legacy I/O port
// Register; any other Kind a byte to control register Register of the video
// function, through its configuration window.
struct EVIDEO_DAC_SETUP_ENTRY {
  UINT32 Register;
  UINT8 Kind;
  UINT8 Value;
};

#define EVIDEO_DAC_SETUP_PORT    1
#define EVIDEO_DAC_SETUP_CONTROL 0

// Each indexed DAC register takes two entries: its index, then its value.
inline constexpr EVIDEO_DAC_SETUP_ENTRY mEVideoDacSetup[] = {
    {TVX_VIDEO_DAC_INDEX, EVIDEO_DAC_SETUP_CONTROL, 0x4F}, {TVX_VIDEO_DAC_DATA, EVIDEO_DAC_SETUP_CONTROL, 0x00},
    {TVX_VIDEO_DAC_INDEX, EVIDEO_DAC_SETUP_CONTROL, 0xB0}, {TVX_VIDEO_DAC_DATA, EVIDEO_DAC_SETUP_CONTROL, 0x0B},
    {TVX_VIDEO_DAC_INDEX, EVIDEO_DAC_SETUP_CONTROL, 0xB1}, {TVX_VIDEO_DAC_DATA, EVIDEO_DAC_SETUP_CONTROL, 0x90},
    {TVX_VIDEO_DAC_INDEX, EVIDEO_DAC_SETUP_CONTROL, 0xB2}, {TVX_VIDEO_DAC_DATA, EVIDEO_DAC_SETUP_CONTROL, 0x0F},
    {TVX_VIDEO_DAC_INDEX, EVIDEO_DAC_SETUP_CONTROL, 0xB3}, {TVX_VIDEO_DAC_DATA, EVIDEO_DAC_SETUP_CONTROL, 0x04},
    {TVX_VIDEO_DAC_INDEX, EVIDEO_DAC_SETUP_CONTROL, 0xB4}, {TVX_VIDEO_DAC_DATA, EVIDEO_DAC_SETUP_CONTROL, 0x43},
    {TVX_VIDEO_DAC_INDEX, EVIDEO_DAC_SETUP_CONTROL, 0xB5}, {TVX_VIDEO_DAC_DATA, EVIDEO_DAC_SETUP_CONTROL, 0x0F},
    {TVX_VIDEO_DAC_INDEX, EVIDEO_DAC_SETUP_CONTROL, 0x1A}, {TVX_VIDEO_DAC_DATA, EVIDEO_DAC_SETUP_CONTROL, 0x0E},
    {TVX_VIDEO_DAC_INDEX, EVIDEO_DAC_SETUP_CONTROL, 0x4F}, {TVX_VIDEO_DAC_DATA, EVIDEO_DAC_SETUP_CONTROL, 0x40},
    {VGA_MISC_OUTPUT_PORT, EVIDEO_DAC_SETUP_PORT, 0x67},   {TVX_VIDEO_DAC_INDEX, EVIDEO_DAC_SETUP_CONTROL, 0x1A},
    {TVX_VIDEO_DAC_DATA, EVIDEO_DAC_SETUP_CONTROL, 0x06},
};
static_assert (sizeof (mEVideoDacSetup) / sizeof (mEVideoDacSetup[0]) == 21, "the DAC set-up is 21 writes");

// Colour codes of DAC entries 0-63: bits 5/2 red, 4/1 green, 3/0 blue (the
// first of each pair a third of full level, the second two thirds).
inline constexpr UINT8 mEVideoPaletteCodes[64] = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
    0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F,
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
    0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F,
};

// Sequencer registers 1-4: clocking mode, map mask, character map, memory mode.
inline constexpr UINT8 mEVideoSequencer[4] = {0x00, 0x03, 0x00, 0x02};

// CRT controller registers 0x00-0x18.
inline constexpr UINT8 mEVideoCrtc[25] = {
    0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
    0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF,
};

// Attribute controller registers 0x00-0x13: the 16 palette registers, then
// mode control, overscan, colour plane enable and horizontal panning.
inline constexpr UINT8 mEVideoAttribute[20] = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x0C, 0x00, 0x0F, 0x08,
};

// Graphics controller registers 0x00-0x08.
inline constexpr UINT8 mEVideoGraphics[9] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF};
