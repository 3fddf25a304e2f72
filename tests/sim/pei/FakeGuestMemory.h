// Guest memory of an IA32 image for decoder tests: a few byte regions at
// small addresses; everything else is unreadable.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/pei/GuestMemory.h"

namespace tvx::sim {

// Serves guest reads from byte regions kept in a map by start address, so a test lays out an image
// first and then hands the object to a decoder. The three read methods look the address up through
// region, which copies the bytes from there to the region's end, or returns nothing when no region
// holds it. A read stays within that one region, even if another starts right behind it.
class FakeGuestMemory : public GuestMemory {
 public:
  void map(uint64_t address, std::vector<uint8_t> bytes) { regions_[address] = std::move(bytes); }
  // An ASCII string and its NUL.
  void mapString(uint64_t address, std::string_view text) {
    std::vector<uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    map(address, std::move(bytes));
  }

  std::optional<std::string> readAscii(uint64_t address, std::size_t maxLength) const override {
    const auto bytes = region(address);
    if (!bytes) return std::nullopt;
    std::string text;
    for (std::size_t i = 0; i < bytes->size() && i < maxLength && (*bytes)[i] != 0; ++i) text.push_back((*bytes)[i]);
    return text;
  }
  std::optional<std::u16string> readUtf16(uint64_t address, std::size_t maxLength) const override {
    const auto bytes = region(address);
    if (!bytes) return std::nullopt;
    std::u16string text;
    // An odd last byte makes no unit: 5 bytes without a zero unit give 2.
    for (std::size_t i = 0; 2 * i + 1 < bytes->size() && i < maxLength; ++i) {
      const char16_t unit = static_cast<char16_t>((*bytes)[2 * i] | (*bytes)[2 * i + 1] << 8);
      if (unit == 0) break;
      text.push_back(unit);
    }
    return text;
  }
  std::optional<std::vector<uint8_t>> readBytes(uint64_t address, std::size_t size) const override {
    const auto bytes = region(address);
    // All or nothing: 4 bytes asked where 3 are left give nothing, not a short result.
    if (!bytes || bytes->size() < size) return std::nullopt;
    return std::vector<uint8_t>(bytes->begin(), bytes->begin() + static_cast<std::ptrdiff_t>(size));
  }

 private:
  // The bytes from `address` to the end of its region.
  std::optional<std::vector<uint8_t>> region(uint64_t address) const {
    // Finds the first region that starts after the address, so the one before it is the only
    // candidate. With regions at 0x1000 and 0x2000, address 0x1004 steps back to 0x1000, offset 4.
    auto it = regions_.upper_bound(address);
    if (it == regions_.begin()) return std::nullopt;
    --it;
    const uint64_t offset = address - it->first;
    if (offset >= it->second.size()) return std::nullopt;
    return std::vector<uint8_t>(it->second.begin() + static_cast<std::ptrdiff_t>(offset), it->second.end());
  }
  std::map<uint64_t, std::vector<uint8_t>> regions_;
};

}  // namespace tvx::sim
