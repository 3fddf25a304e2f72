// A 16550-compatible UART at eight consecutive ports, and the line it
// drives: every byte written to the transmit holding register goes out and
// is captured in the serial transcript the UARTs of one server share.
//
// Registers (offsets from the base): 0 receive buffer (reads 0: nothing is
// ever received) / transmit holding, or the divisor latch's low byte while
// LCR bit 7 is set; 1 interrupt enable, or the divisor latch's high byte;
// 2 interrupt identification (read: bits 7-6 set while the FIFOs are on,
// bit 0 set: no interrupt pending, as none is signalled) / FIFO control
// (write: bit 0 enables the FIFOs, bits 1-2 clear them and read back 0);
// 3 line control; 4 modem control (bits 4-0); 5 line status (bit 5
// transmit holding empty, bit 6 transmitter empty; writes ignored); 6 modem
// status (bit 4 CTS, bit 5 DSR from the peer, the delta bits 0 as the lines
// never change); 7 scratch. Loopback (MCR bit 4) is not modelled: bytes go
// to the line whatever MCR says, and the line settings are not applied to
// them.
//
// The transmitter can be made slow: after each byte, the line status shows
// it busy for a number of reads (UartLayout::busyPolls).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/machine/ByteIoDevice.h"
#include "sim/server/ServerLayout.h"

namespace tvx::sim {

// What the UARTs of one server transmitted, in order.
class SerialTranscript {
 public:
  struct Byte {
    uint16_t base;  // the UART that sent it
    uint8_t value;
  };
  void add(uint16_t base, uint8_t value) { bytes_.push_back({base, value}); }
  const std::vector<Byte>& bytes() const { return bytes_; }
  // Every byte, in order, whichever UART sent it.
  std::string text() const;
  // The bytes one UART sent.
  std::string textOf(uint16_t base) const;

 private:
  std::vector<Byte> bytes_;
};

class Uart16550 : public ByteIoDevice {
 public:
  static constexpr uint16_t kCom1Base = 0x3F8;
  static constexpr uint16_t kCom2Base = 0x2F8;
  static constexpr uint16_t kPortCount = 8;

  static constexpr uint8_t kData = 0;
  static constexpr uint8_t kInterruptEnable = 1;
  static constexpr uint8_t kInterruptIdentification = 2;  // read
  static constexpr uint8_t kFifoControl = 2;              // write
  static constexpr uint8_t kLineControl = 3;
  static constexpr uint8_t kModemControl = 4;
  static constexpr uint8_t kLineStatus = 5;
  static constexpr uint8_t kModemStatus = 6;
  static constexpr uint8_t kScratch = 7;

  static constexpr uint8_t kDivisorLatchAccess = 0x80;    // line control
  static constexpr uint8_t kTransmitHoldingEmpty = 0x20;  // line status
  static constexpr uint8_t kTransmitterEmpty = 0x40;
  static constexpr uint8_t kClearToSend = 0x10;  // modem status
  static constexpr uint8_t kDataSetReady = 0x20;

  // The UART at `base`, with the peer and timing `hardware` describes; what
  // it sends goes to `transcript`, which must outlive it.
  Uart16550(uint16_t base, const UartLayout& hardware, SerialTranscript& transcript);

  // Power-on state: every register 0, FIFOs off, divisor 0, transmitter empty.
  void reset();

  // `port` is the bus port (base + offset).
  uint8_t readByte(uint16_t port) override;
  void writeByte(uint16_t port, uint8_t value) override;

  uint16_t base() const { return base_; }
  uint16_t divisor() const { return divisor_; }
  uint8_t lineControl() const { return lineControl_; }
  uint8_t modemControl() const { return modemControl_; }
  bool fifosEnabled() const { return fifosEnabled_; }
  // The peer's modem lines, for tests that change them mid-way.
  void setModemLines(bool clearToSend, bool dataSetReady);

 private:
  uint8_t lineStatus();

  uint16_t base_;
  UartLayout hardware_;
  SerialTranscript& transcript_;
  uint16_t divisor_ = 0;
  uint8_t interruptEnable_ = 0;
  uint8_t lineControl_ = 0;
  uint8_t modemControl_ = 0;
  uint8_t scratch_ = 0;
  bool fifosEnabled_ = false;
  uint64_t busyPollsLeft_ = 0;
};

}  // namespace tvx::sim
