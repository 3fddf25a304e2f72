// The serial port library's waits for the transmitter and for the peer's
// flow control. Both are bounded: a UART that never drains or a peer that
// never lets go costs a write its remaining bytes, not the boot.
#include <Library/SerialPortLib.h>
#include <Library/TimerLib.h>

#include "Library/SerialPortLibPei/SerialPortRegisters.h"

namespace {

// A full 16-byte FIFO drains in about 17 ms at the slowest speed (9600
// baud); a line still busy after 100 ms is stuck.
constexpr UINTN SerialWaitTimeoutMicroseconds = 100000;
constexpr UINTN SerialWaitPollMicroseconds = 10;

template <typename Ready>
BOOLEAN WaitUntil (Ready IsReady) {
  for (UINTN Waited = 0;; Waited += SerialWaitPollMicroseconds) {
    if (IsReady ()) {
      return TRUE;
    }
    if (Waited >= SerialWaitTimeoutMicroseconds) {
      return FALSE;
    }
    MicroSecondDelay (SerialWaitPollMicroseconds);
  }
}

}  // namespace

BOOLEAN SerialPortWaitForTransmitterEmpty (VOID) {
  return WaitUntil ([] { return (SerialPortReadRegister (R_UART_LSR) & B_UART_LSR_TEMT) != 0; });
}

BOOLEAN SerialPortWaitForFlowControl (IN BOOLEAN DetectCable) {
  return WaitUntil ([DetectCable] {
    UINT8 ModemStatus = SerialPortReadRegister (R_UART_MSR);
    BOOLEAN Dsr = (ModemStatus & B_UART_MSR_DSR) != 0;
    BOOLEAN Cts = (ModemStatus & B_UART_MSR_CTS) != 0;
    return DetectCable ? (Dsr && Cts) : !(Dsr && !Cts);
  });
}
