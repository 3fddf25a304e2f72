// Uart16550: the divisor latch behind LCR bit 7, what the transmit holding
// register sends and when the line status shows it busy, the FIFO bits of
// the interrupt identification, and the peer's modem lines.
#include "sim/devices/Uart16550.h"

#include <gtest/gtest.h>

namespace tvx::sim {
namespace {

constexpr uint16_t kBase = Uart16550::kCom1Base;

TEST(Uart16550, TheDivisorLatchSharesTheFirstTwoRegistersWhileLcrBit7IsSet) {
  SerialTranscript transcript;
  Uart16550 uart(kBase, {}, transcript);
  // 0x83 sets bit 7, so the next two writes load the divisor's low byte 0x0C and high byte 0x00,
  // which makes 12.
  uart.ioWrite(kBase + 3, 1, 0x83);
  uart.ioWrite(kBase + 0, 1, 0x0C);
  uart.ioWrite(kBase + 1, 1, 0x00);
  EXPECT_EQ(uart.ioRead(kBase + 0, 1), 0x0Cu);
  uart.ioWrite(kBase + 3, 1, 0x03);
  // Bit 7 is clear again, so this must leave the divisor's high byte alone; otherwise the divisor
  // would no longer be 12.
  uart.ioWrite(kBase + 1, 1, 0xFF);  // interrupt enable: four bits
  EXPECT_EQ(uart.divisor(), 12);
  EXPECT_EQ(uart.ioRead(kBase + 1, 1), 0x0Fu);
  EXPECT_TRUE(transcript.bytes().empty()) << "divisor writes are not sent";

  // The same port that took the divisor's low byte now transmits.
  uart.ioWrite(kBase + 0, 1, 'H');
  uart.ioWrite(kBase + 0, 1, 'i');
  EXPECT_EQ(transcript.text(), "Hi");
  EXPECT_EQ(uart.ioRead(kBase + 0, 1), 0x00u) << "nothing is ever received";
}

TEST(Uart16550, TheTransmitterStaysBusyForItsPollsAfterEachByte) {
  SerialTranscript transcript;
  // The first layout value is how many line status reads show busy after a byte. Busy is counted
  // in reads, not time, so an extra status read here would shift the results below.
  Uart16550 uart(kBase, {2, true, true}, transcript);
  // 0x60 is bits 5 and 6, holding register empty and transmitter empty; both drop while busy.
  EXPECT_EQ(uart.ioRead(kBase + 5, 1), 0x60u);
  uart.ioWrite(kBase, 1, 'a');
  EXPECT_EQ(uart.ioRead(kBase + 5, 1), 0x00u);
  EXPECT_EQ(uart.ioRead(kBase + 5, 1), 0x00u);
  EXPECT_EQ(uart.ioRead(kBase + 5, 1), 0x60u);
  uart.ioWrite(kBase + 5, 1, 0x00);  // read-only
  EXPECT_EQ(uart.ioRead(kBase + 5, 1), 0x60u);
}

TEST(Uart16550, FifoControlShowsInTheInterruptIdentification) {
  SerialTranscript transcript;
  Uart16550 uart(kBase, {}, transcript);
  EXPECT_EQ(uart.ioRead(kBase + 2, 1), 0x01u) << "no interrupt pending, FIFOs off";
  // Bit 0 enables the FIFOs and bits 1 and 2 clear them. Enabled FIFOs show as the top two bits of
  // the identification, so 0x01 becomes 0xC1; 0x06 below lacks bit 0 and turns them off.
  uart.ioWrite(kBase + 2, 1, 0x07);
  EXPECT_EQ(uart.ioRead(kBase + 2, 1), 0xC1u);
  EXPECT_TRUE(uart.fifosEnabled());
  uart.ioWrite(kBase + 2, 1, 0x06);
  EXPECT_EQ(uart.ioRead(kBase + 2, 1), 0x01u);
}

TEST(Uart16550, ModemStatusCarriesThePeersLinesAndScratchIsStorage) {
  SerialTranscript transcript;
  Uart16550 uart(kBase, {0, false, true}, transcript);
  // Bit 5 is data set ready; raising both lines adds clear to send, bit 4, for 0x30.
  EXPECT_EQ(uart.ioRead(kBase + 6, 1), 0x20u);
  uart.setModemLines(true, true);
  EXPECT_EQ(uart.ioRead(kBase + 6, 1), 0x30u);
  // Modem control keeps only its low five bits, so 0xFF reads back as 0x1F.
  uart.ioWrite(kBase + 4, 1, 0xFF);
  EXPECT_EQ(uart.ioRead(kBase + 4, 1), 0x1Fu);
  uart.ioWrite(kBase + 7, 1, 0xA5);
  EXPECT_EQ(uart.ioRead(kBase + 7, 1), 0xA5u);
  uart.reset();
  EXPECT_EQ(uart.ioRead(kBase + 7, 1), 0x00u);
  EXPECT_EQ(uart.ioRead(kBase + 4, 1), 0x00u);
}

TEST(Uart16550, TwoUartsShareOneTranscriptInOrder) {
  SerialTranscript transcript;
  Uart16550 com1(Uart16550::kCom1Base, {}, transcript);
  Uart16550 com2(Uart16550::kCom2Base, {}, transcript);
  com1.ioWrite(Uart16550::kCom1Base, 1, '1');
  com2.ioWrite(Uart16550::kCom2Base, 1, '2');
  com1.ioWrite(Uart16550::kCom1Base, 1, '3');
  // The transcript keeps one order across both ports and also the port each byte came from, so
  // textOf can pick out "13" and "2".
  EXPECT_EQ(transcript.text(), "123");
  EXPECT_EQ(transcript.textOf(Uart16550::kCom1Base), "13");
  EXPECT_EQ(transcript.textOf(Uart16550::kCom2Base), "2");
}

}  // namespace
}  // namespace tvx::sim
