// Reading a fuzzer's input as a sequence of fields: each read takes what is
// left, and a short input reads as zeros, so that every input is a valid
// program for the harness.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tvx::fuzz {

class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, std::size_t size) : bytes_(data, size) {}

  bool empty() const { return bytes_.empty(); }
  std::size_t remaining() const { return bytes_.size(); }

  uint8_t u8() {
    if (bytes_.empty()) return 0;
    const uint8_t value = bytes_.front();
    bytes_ = bytes_.subspan(1);
    return value;
  }
  // Little-endian, as the NVRAM holds its fields.
  uint16_t u16() { return static_cast<uint16_t>(u8() | u8() << 8); }
  uint32_t u24() { return static_cast<uint32_t>(u16() | u8() << 16); }
  uint32_t u32() { return static_cast<uint32_t>(u16() | static_cast<uint32_t>(u16()) << 16); }

  // Up to `count` bytes, fewer when the input ends.
  std::span<const uint8_t> bytes(std::size_t count) {
    const std::size_t taken = std::min(count, bytes_.size());
    const std::span<const uint8_t> part = bytes_.first(taken);
    bytes_ = bytes_.subspan(taken);
    return part;
  }
  std::span<const uint8_t> rest() { return bytes(bytes_.size()); }

 private:
  std::span<const uint8_t> bytes_;
};

}  // namespace tvx::fuzz
