// The 16550 registers the serial port library uses, as offsets from the
// UART's base, and its bounded waits.
#pragma once

#include <Base.h>

#define R_UART_TXBUF     0  // transmit holding; divisor latch low while LCR bit 7 is set
#define R_UART_BAUD_LOW  0
#define R_UART_BAUD_HIGH 1
#define R_UART_IIR       2  // interrupt identification (read)
#define R_UART_FCR       2  // FIFO control (write)
#define R_UART_LCR       3
#define R_UART_MCR       4
#define R_UART_LSR       5
#define R_UART_MSR       6

#define B_UART_LCR_DLAB BIT7
#define B_UART_LSR_TEMT BIT6
#define B_UART_MSR_DSR  BIT5
#define B_UART_MSR_CTS  BIT4

// Waits until the transmitter reports empty (line status bit 6). FALSE when
// it is still busy after the time-out.
BOOLEAN SerialPortWaitForTransmitterEmpty (VOID);

// Waits for the peer's flow control: with DetectCable until DSR and CTS are
// both set; without it while DSR is set and CTS is clear. FALSE when the
// peer still holds the line after the time-out.
BOOLEAN SerialPortWaitForFlowControl (IN BOOLEAN DetectCable);
