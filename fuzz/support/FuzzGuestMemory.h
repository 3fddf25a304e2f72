// Guest memory for harnesses: one window of bytes taken from the input at a
// fixed address; every read outside it fails, as an unmapped address would.
#pragma once

#include <cstdint>
#include <span>

#include "sim/pei/GuestMemory.h"

namespace tvx::fuzz {

class FuzzGuestMemory final : public sim::GuestMemory {
 public:
  // Where the window starts: low enough for a 4-byte pointer.
  static constexpr uint64_t kBase = 0x1000;

  explicit FuzzGuestMemory(std::span<const uint8_t> window) : window_(window) {}

  std::optional<std::string> readAscii(uint64_t address, std::size_t maxLength) const override;
  std::optional<std::u16string> readUtf16(uint64_t address, std::size_t maxLength) const override;
  std::optional<std::vector<uint8_t>> readBytes(uint64_t address, std::size_t size) const override;

 private:
  // The window from address on, or nullopt outside it.
  std::optional<std::span<const uint8_t>> from(uint64_t address) const;

  std::span<const uint8_t> window_;
};

}  // namespace tvx::fuzz
