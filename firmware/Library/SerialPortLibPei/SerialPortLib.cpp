// SerialPortInitialize and SerialPortWrite on the UART chosen in NVRAM, and
// the register access that looks the UART's base up again for every access.
#include <Library/DebugLib.h>
#include <Library/IoLib.h>
#include <Library/PcdLib.h>
#include <Library/SerialPortLib.h>
#include <Library/TvxNvMmioLib.h>
#include <Library/ZtEvUtilLib.h>
#include <TvxModulePcds.h>

#include "Library/SerialPortLibPei/SerialPortRegisters.h"

namespace {

// NVRAM bytes of the serial port.
constexpr UINT16 NvramUartBaseNum = 0x274;
constexpr UINT16 NvramBaudRateSelect = 0x273;
constexpr UINT16 NvramSerialRedirection = 0x27C;

// Values of NVRAM byte 0x274; 3 and above are invalid.
constexpr UINT8 UartDisabled = 0;
constexpr UINT8 MaxUartBaseDefs = 3;
constexpr UINT16 UartBases[MaxUartBaseDefs] = {0x3F8, 0x3F8, 0x2F8};

constexpr UINT32 DivisorBase = 115200;

UINT32 BaudRateOf (IN UINT8 Select) {
  switch (Select) {
    case 2:
      return 19200;
    case 3:
      return 57600;
    case 4:
      return 115200;
    case 5:
      return 38400;
    default:
      // 1 and every value without a meaning.
      return 9600;
  }
}

// Bytes handed to the transmitter at a time: the FIFO's depth when the
// FIFOs are on (64 when the 64-byte FIFO is asked for), else one.
UINTN BurstSize (VOID) {
  UINT8 FifoControl = FixedPcdGet8 (PcdSerialFifoControl);
  if ((FifoControl & BIT0) == 0) {
    return 1;
  }
  return (FifoControl & BIT5) != 0 ? 64 : 16;
}

// What NVRAM byte 0x274 chooses now.
typedef enum {
  UartChoiceNone,     // the port is disabled
  UartChoiceUart,     // one of the UARTs
  UartChoiceInvalid,  // a UART that does not exist (asserted)
} UART_CHOICE;

UART_CHOICE ReadUartChoice (VOID) {
  UINT8 UartBaseNum = TvxNvMmioRead8 (NvramUartBaseNum);
  if (UartBaseNum == UartDisabled) {
    return UartChoiceNone;
  }
  if (UartBaseNum >= MaxUartBaseDefs) {
    ASSERT (UartBaseNum < MaxUartBaseDefs);
    return UartChoiceInvalid;
  }
  return UartChoiceUart;
}

UINTN SerialPortBase (VOID) {
  UINT8 UartBaseNum = TvxNvMmioRead8 (NvramUartBaseNum);
  ASSERT (UartBaseNum != UartDisabled);
  ASSERT (UartBaseNum < MaxUartBaseDefs);
  if (UartBaseNum >= MaxUartBaseDefs) {
    UartBaseNum = UartDisabled;
  }
  return UartBases[UartBaseNum];
}

// The divisor latch as the UART holds it now; the divisor-latch access bit
// is set only for the two reads.
UINT16 CurrentDivisor (VOID) {
  UINT8 LineControl = SerialPortReadRegister (R_UART_LCR);
  SerialPortWriteRegister (R_UART_LCR, (UINT8)(LineControl | B_UART_LCR_DLAB));
  UINT16 Divisor = (UINT16)(SerialPortReadRegister (R_UART_BAUD_HIGH) << 8);
  Divisor |= SerialPortReadRegister (R_UART_BAUD_LOW);
  SerialPortWriteRegister (R_UART_LCR, (UINT8)(LineControl & ~B_UART_LCR_DLAB));
  return Divisor;
}

BOOLEAN UartIsSetUp (IN UINT16 Divisor) {
  return ((SerialPortReadRegister (R_UART_IIR) ^ FixedPcdGet8 (PcdSerialFifoControl)) & 0x21) == 0 &&
         ((SerialPortReadRegister (R_UART_LCR) ^ FixedPcdGet8 (PcdSerialLineControl)) & 0x3F) == 0 &&
         CurrentDivisor () == Divisor;
}

// NVRAM byte 0x27C: 1 when EV "XJHDTR" reads and holds 1, else 0.
VOID RecordSerialRedirection (VOID) {
  CHAR8 Name[] = "XJHDTR";
  UINT8 Value = 0;
  EFI_STATUS Status = ZtGetEvByName (Name, &Value, sizeof (Value));
  TvxNvMmioWrite8 (NvramSerialRedirection, (UINT8)(!EFI_ERROR (Status) && Value == 1 ? 1 : 0));
}

}  // namespace

UINT8 EFIAPI SerialPortReadRegister (IN UINTN Offset) {
  return IoRead8 (SerialPortBase () + Offset);
}

UINT8 EFIAPI SerialPortWriteRegister (IN UINTN Offset, IN UINT8 Value) {
  return IoWrite8 (SerialPortBase () + Offset, Value);
}

EFI_STATUS EFIAPI SerialPortInitialize (VOID) {
  UART_CHOICE Choice = ReadUartChoice ();
  if (Choice != UartChoiceUart) {
    return Choice == UartChoiceNone ? EFI_SUCCESS : EFI_ABORTED;
  }
  UINT16 Divisor = (UINT16)(DivisorBase / BaudRateOf (TvxNvMmioRead8 (NvramBaudRateSelect)));

  EFI_STATUS Status = PlatformHookSerialPortInitialize ();
  if (EFI_ERROR (Status)) {
    return Status;
  }
  RecordSerialRedirection ();

  if (UartIsSetUp (Divisor)) {
    return EFI_SUCCESS;
  }
  SerialPortWriteRegister (R_UART_LCR, B_UART_LCR_DLAB);
  SerialPortWriteRegister (R_UART_BAUD_HIGH, (UINT8)(Divisor >> 8));
  SerialPortWriteRegister (R_UART_BAUD_LOW, (UINT8)(Divisor & 0xFF));
  SerialPortWriteRegister (R_UART_LCR, (UINT8)(FixedPcdGet8 (PcdSerialLineControl) & 0x3F));
  SerialPortWriteRegister (R_UART_FCR, (UINT8)(FixedPcdGet8 (PcdSerialFifoControl) & 0x27));
  SerialPortWriteRegister (R_UART_MCR, 0x00);
  return EFI_SUCCESS;
}

UINTN EFIAPI SerialPortWrite (IN UINT8 *Buffer, IN UINTN NumberOfBytes) {
  if (Buffer == NULL) {
    return 0;
  }
  if (ReadUartChoice () != UartChoiceUart) {
    // Dropped as if sent.
    return NumberOfBytes;
  }
  UINTN Burst = BurstSize ();
  if (NumberOfBytes == 0) {
    return 0;
  }

  // A transmitter or a peer that never lets go ends the write: the count
  // says how many bytes went out.
  UINTN Sent = 0;
  while (Sent < NumberOfBytes) {
    if (!SerialPortWaitForTransmitterEmpty ()) {
      return Sent;
    }
    for (UINTN Index = 0; Index < Burst && Sent < NumberOfBytes; Index++) {
      if (FixedPcdGetBool (PcdSerialUseHardwareFlowControl) &&
          !SerialPortWaitForFlowControl (FixedPcdGetBool (PcdSerialDetectCable))) {
        return Sent;
      }
      SerialPortWriteRegister (R_UART_TXBUF, Buffer[Sent]);
      Sent++;
    }
  }
  return NumberOfBytes;
}
