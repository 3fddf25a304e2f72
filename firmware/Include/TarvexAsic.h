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

// Reset causes in function 0's window.
#define TARVEX_FN0_SOUTHBRIDGE_RESET 0x73  // bit 7: the south bridge caused a warm reset
#define TARVEX_FN0_RESET_CAUSE       0x74  // 16 bits: nonzero when the management processor reset the server
#define TARVEX_FN0_RESET_CAUSE_COPY  0x76  // 16 bits: the former reset cause, read back as the ASR status word
#define TARVEX_SOUTHBRIDGE_WARM      0x80
#define TARVEX_RESET_CAUSE_WARM      0x0002
#define TARVEX_ASR_SOFTWARE          0x0004  // an ASR the software asked for
#define TARVEX_ASR_TIMEOUT           0x0238  // any of these: the ASR timer ran out

// The ASR timer's registers in function 0's window (bytes).
#define TARVEX_FN0_ASR_STATUS  0x58
#define TARVEX_FN0_ASR_COMMAND 0x5B
#define TARVEX_FN0_ASR_CONTROL 0x5D

// Feature enables in function 0's window.
#define TARVEX_FN0_FEATURE_CONTROL   0xD0   // 8 bits
#define TARVEX_FN0_FEATURE_ENABLES_0 0xDD   // 8 bits
#define TARVEX_FN0_FEATURE_ENABLES_1 0xDE   // 8 bits
#define TARVEX_FN0_FEATURE_CONTROL_2 0x188  // 32 bits
#define TARVEX_SNA_FUNCTION_ENABLE   0x04   // in enables 0
#define TARVEX_UHCI_ENABLE           0x40   // in enables 1

// The general-purpose inputs' set-up registers in function 0's window (32
// bits each): the enables of inputs 0-31 and 32-63, and the registers at
// 0x48 and 0x68 that the set-up fills with ones.
#define TARVEX_FN0_GPI_ENABLE_LOW  0x44
#define TARVEX_FN0_GPI_ENABLE_HIGH 0x64
#define TARVEX_FN0_GPI_SETUP_LOW   0x48
#define TARVEX_FN0_GPI_SETUP_HIGH  0x68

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
