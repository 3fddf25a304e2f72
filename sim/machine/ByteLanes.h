// Byte lanes of a bus access: what an unclaimed read returns, and how a
// device whose registers are bytes answers a wider access (little-endian:
// the lowest address carries the lowest byte).
#pragma once

#include <cstdint>

#include "sim/machine/AlwaysInline.h"

namespace tvx::sim {

// The value of an access of `size` bytes (1 to 8) with every bit set.
constexpr uint64_t allOnes(unsigned size) {
  return size >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * size)) - 1;
}

// A read of `size` bytes (at most `most`) from readByte(0), readByte(1), ...
//
// Both are always inlined by clang, with the device's lambda: out of line
// (as the sanitizer build's inliner left them), every caller's captured
// arguments went through a stack frame that ASan poisons and unpoisons on
// every call.
template <typename ReadByte>
TVX_SIM_ALWAYS_INLINE inline uint64_t assembleBytes(unsigned size, unsigned most, ReadByte readByte) {
  uint64_t value = 0;
  for (unsigned i = 0; i < size && i < most; ++i) value |= uint64_t{static_cast<uint8_t>(readByte(i))} << (8 * i);
  return value;
}

// A write of `size` bytes (at most `most`) as writeByte(0, low byte), ...
template <typename WriteByte>
TVX_SIM_ALWAYS_INLINE inline void splitBytes(unsigned size, unsigned most, uint64_t value, WriteByte writeByte) {
  for (unsigned i = 0; i < size && i < most; ++i) writeByte(i, static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace tvx::sim
