// CMOS index/data banks.
#include "sim/devices/CmosRtc.h"

namespace tvx::sim {

namespace {
constexpr uint8_t kIndexMask = 0x7F;
}  // namespace

CmosRtc::CmosRtc(const std::array<uint8_t, kCmosSize>& contents) : bytes_(contents) {
  reset();
}

void CmosRtc::reset() {
  lowerIndex_ = 0;
  upperIndex_ = 0;
}

uint8_t CmosRtc::readByte(uint16_t port) {
  switch (port) {
    case kLowerIndex:
      return lowerIndex_;
    case kLowerData:
      return bytes_[lowerIndex_ & kIndexMask];
    case kUpperIndex:
      return upperIndex_;
    case kUpperData:
      return bytes_[kCmosBankSize + (upperIndex_ & kIndexMask)];
    default:
      return 0xFF;
  }
}

void CmosRtc::writeByte(uint16_t port, uint8_t value) {
  switch (port) {
    case kLowerIndex:
      lowerIndex_ = value;
      break;
    case kLowerData:
      bytes_[lowerIndex_ & kIndexMask] = value;
      break;
    case kUpperIndex:
      upperIndex_ = value;
      break;
    case kUpperData:
      bytes_[kCmosBankSize + (upperIndex_ & kIndexMask)] = value;
      break;
    default:
      break;
  }
}

}  // namespace tvx::sim
