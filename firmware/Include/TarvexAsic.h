// The ASIC's function map and the registers the module uses, as the module
// addresses them.
#pragma once

// Configuration register 0 of each function: device id << 16 | vendor id.
#define TARVEX_FN0_IDENTIFIER    0x5C411F9A  // management function, register window
#define TARVEX_FN1_IDENTIFIER    0x0533102B  // video function
#define TARVEX_FN2_IDENTIFIER    0x5C421F9A  // NVRAM function
#define TARVEX_FN3_IDENTIFIER    0x5C431F9A
#define TARVEX_FN4_IDENTIFIER    0x5C441F9A
#define TARVEX_FN5_IDENTIFIER    0x5C451F9A
#define TARVEX_FN6_IDENTIFIER    0x5C461F9A
#define TARVEX_FUNCTION_COUNT    8
#define TARVEX_ABSENT_IDENTIFIER 0xFFFFFFFF

// Function 0's register window: configuration offsets 0x800-0xFFF.
#define TARVEX_FN0_WINDOW_OFFSET 0x800
#define TARVEX_FN0_WINDOW_SIZE   0x800

// Paged NVRAM registers (in function 0's window and behind the
// configuration port's NVRAM logical device).
#define TARVEX_NV_PAGE_LOW  0xA6
#define TARVEX_NV_PAGE_HIGH 0xA7
#define TARVEX_NV_PAGE_DATA 0x80
#define TARVEX_NV_PAGE_SIZE 32

// The configuration port and its NVRAM logical device.
#define TARVEX_CONFIG_INDEX_PORT     0x2E
#define TARVEX_CONFIG_DATA_PORT      0x2F
#define TARVEX_CONFIG_LOGICAL_DEVICE 0x07
#define TARVEX_NVRAM_LOGICAL_DEVICE  0x0B

// Function 0's I/O register block (offsets from its I/O base).
#define TARVEX_IO_RESET_SEQUENCE   0x73
#define TARVEX_IO_NVSEC_DESCRIPTOR 0xAC  // 32 bits: the selected region's descriptor
#define TARVEX_IO_NVSEC_SELECT     0xAF  // the descriptor's top byte alone: selects a region
#define TARVEX_IO_NVSEC_FREEZE     0xDC  // bit 0: the protection set-up is frozen
#define TARVEX_IO_EV_STORE_BUSY    0xE1  // nonzero while the management processor holds the EV store
#define TARVEX_IO_MAILBOX          0xE7  // knocks for the management processor

// Knock on the mailbox: power-cycle the server.
#define TARVEX_MAILBOX_POWER_CYCLE 0xB2

// Function 2's memory BAR 5: the linear NVRAM window.
#define TARVEX_FN2_NVRAM_BAR 0x24
