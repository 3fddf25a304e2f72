// What the machine may remember of a dynamic decode: the run of addresses
// around the one asked for that every decoder answers the same way, and a
// counter that moves whenever an answer may change. Together they let the
// machine route the next access without walking the PCI hierarchy again,
// while every access still reaches the device that decodes it.
#pragma once

#include <cstdint>
#include <limits>

namespace tvx::sim {

// Narrowed by each range a decoder checks: to the range when it claims the
// address, to the address's side of it when it does not. A decoder whose
// answer does not come from ranges keeps only the address itself.
struct DecodeSpan {
  uint64_t first = 0;
  uint64_t last = std::numeric_limits<uint64_t>::max();

  bool contains(uint64_t address) const { return address >= first && address <= last; }
  bool containsAll(uint64_t address, uint64_t length) const {
    return length == 0 || (contains(address) && length - 1 <= last - address);
  }
  void only(uint64_t address) { first = last = address; }
  // Whether lo..hi (an empty range when lo > hi) holds address; narrows the
  // span either way.
  bool claims(uint64_t address, uint64_t lo, uint64_t hi) {
    if (lo > hi) return false;
    if (address < lo) {
      if (lo - 1 < last) last = lo - 1;
      return false;
    }
    if (address > hi) {
      if (hi + 1 > first) first = hi + 1;
      return false;
    }
    if (lo > first) first = lo;
    if (hi < last) last = hi;
    return true;
  }
};

// Advanced by whatever changes what a decoder answers or where a
// configuration cycle goes: a BAR, command register, bus number, window or
// legacy-decode register written, a function attached or reset.
class DecodeGeneration {
 public:
  uint64_t value() const { return value_; }
  void advance() { ++value_; }

 private:
  uint64_t value_ = 0;
};

}  // namespace tvx::sim
