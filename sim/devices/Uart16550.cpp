// The 16550 register file and its transmitter.
#include "sim/devices/Uart16550.h"

namespace tvx::sim {

namespace {
// Models a transmit-only 16550 whose output goes into a transcript instead of onto a line.
// Register accesses are decoded relative to the base port, with the divisor latch bit in line
// control switching the first two registers between data and divisor. Sending a byte starts a
// countdown that line status reads use up, so the transmitter looks busy for a set number of
// polls.
constexpr uint8_t kFifoEnable = 0x01;
constexpr uint8_t kFifosOnIdentification = 0xC0;
constexpr uint8_t kNoInterruptPending = 0x01;
constexpr uint8_t kInterruptEnableBits = 0x0F;
constexpr uint8_t kModemControlBits = 0x1F;
}  // namespace

std::string SerialTranscript::text() const {
  std::string text;
  for (const Byte& byte : bytes_) text.push_back(static_cast<char>(byte.value));
  return text;
}

std::string SerialTranscript::textOf(uint16_t base) const {
  std::string text;
  for (const Byte& byte : bytes_) {
    // UARTs can share one transcript; the base port stored with each byte separates their output.
    if (byte.base == base) text.push_back(static_cast<char>(byte.value));
  }
  return text;
}

Uart16550::Uart16550(uint16_t base, const UartLayout& hardware, SerialTranscript& transcript)
    : base_(base), hardware_(hardware), transcript_(transcript) {
  reset();
}

void Uart16550::reset() {
  divisor_ = 0;
  interruptEnable_ = 0;
  lineControl_ = 0;
  modemControl_ = 0;
  scratch_ = 0;
  fifosEnabled_ = false;
  busyPollsLeft_ = 0;
}

void Uart16550::setModemLines(bool clearToSend, bool dataSetReady) {
  // Changes the hardware description, which reset does not touch, so the lines keep their state
  // across a reset.
  hardware_.clearToSend = clearToSend;
  hardware_.dataSetReady = dataSetReady;
}

uint8_t Uart16550::lineStatus() {
  // Time passes by polling alone: with busyPolls 2, two reads return 0x00 and the third reports
  // both empty bits. Each read therefore has a side effect.
  if (busyPollsLeft_ > 0) {
    --busyPollsLeft_;
    return 0x00;
  }
  return kTransmitHoldingEmpty | kTransmitterEmpty;
}

uint8_t Uart16550::readByte(uint16_t port) {
  const bool latch = (lineControl_ & kDivisorLatchAccess) != 0;
  // A port below the base wraps to a large offset and reads 0xFF through the default case.
  switch (static_cast<uint16_t>(port - base_)) {
    case kData:
      return latch ? static_cast<uint8_t>(divisor_) : 0x00;
    case kInterruptEnable:
      return latch ? static_cast<uint8_t>(divisor_ >> 8) : interruptEnable_;
    case kInterruptIdentification:
      return static_cast<uint8_t>((fifosEnabled_ ? kFifosOnIdentification : 0) | kNoInterruptPending);
    case kLineControl:
      return lineControl_;
    case kModemControl:
      return modemControl_;
    case kLineStatus:
      return lineStatus();
    case kModemStatus:
      return static_cast<uint8_t>((hardware_.clearToSend ? kClearToSend : 0) |
                                  (hardware_.dataSetReady ? kDataSetReady : 0));
    case kScratch:
      return scratch_;
    default:
      return 0xFF;
  }
}

void Uart16550::writeByte(uint16_t port, uint8_t value) {
  const bool latch = (lineControl_ & kDivisorLatchAccess) != 0;
  switch (static_cast<uint16_t>(port - base_)) {
    case kData:
      if (latch) {
        // Each half is replaced on its own, in either order: 0x0C here and 0x01 in the next
        // register give 0x010C.
        divisor_ = static_cast<uint16_t>((divisor_ & 0xFF00) | value);
      } else {
        // The byte is recorded at once, even if earlier busy polls remain; the countdown then
        // starts afresh.
        transcript_.add(base_, value);
        busyPollsLeft_ = hardware_.busyPolls;
      }
      break;
    case kInterruptEnable:
      if (latch) {
        divisor_ = static_cast<uint16_t>((divisor_ & 0x00FF) | (value << 8));
      } else {
        interruptEnable_ = value & kInterruptEnableBits;
      }
      break;
    case kFifoControl:
      fifosEnabled_ = (value & kFifoEnable) != 0;
      break;
    case kLineControl:
      lineControl_ = value;
      break;
    case kModemControl:
      modemControl_ = value & kModemControlBits;
      break;
    case kScratch:
      scratch_ = value;
      break;
    default:
      break;  // line and modem status are read-only
  }
}

}  // namespace tvx::sim
