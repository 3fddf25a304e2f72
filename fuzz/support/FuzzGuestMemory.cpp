// Reads of the input's window; a string without its NUL inside the window
// cannot be read, like one that runs into unmapped memory.
#include "fuzz/support/FuzzGuestMemory.h"

#include <algorithm>

namespace tvx::fuzz {

std::optional<std::span<const uint8_t>> FuzzGuestMemory::from(uint64_t address) const {
  // The lower bound is tested first, so the subtraction cannot wrap. The address just past the
  // window fails too, even for a read of 0 bytes.
  if (address < kBase || address - kBase >= window_.size()) return std::nullopt;
  return window_.subspan(static_cast<std::size_t>(address - kBase));
}

std::optional<std::string> FuzzGuestMemory::readAscii(uint64_t address, std::size_t maxLength) const {
  const auto bytes = from(address);
  if (!bytes) return std::nullopt;
  const std::size_t limit = std::min({maxLength, sim::kGuestStringCap, bytes->size()});
  std::string text;
  for (std::size_t i = 0; i < bytes->size(); ++i) {
    // Text cut at the limit still needs a byte after it in the window: with maxLength 3, "ABCD"
    // gives "ABC", but a window ending after "ABC" gives nullopt.
    if ((*bytes)[i] == 0 || i == limit) return text;
    text.push_back(static_cast<char>((*bytes)[i]));
  }
  return std::nullopt;
}

std::optional<std::u16string> FuzzGuestMemory::readUtf16(uint64_t address, std::size_t maxLength) const {
  const auto bytes = from(address);
  if (!bytes) return std::nullopt;
  const std::size_t limit = std::min(maxLength, sim::kGuestStringCap);
  std::u16string text;
  // The limit counts 16-bit units, not bytes. An odd last byte is never read as half a unit, so a
  // string reaching it without a NUL fails.
  for (std::size_t i = 0; i + 1 < bytes->size(); i += 2) {
    const auto unit = static_cast<char16_t>((*bytes)[i] | (*bytes)[i + 1] << 8);
    if (unit == 0 || text.size() == limit) return text;
    text.push_back(unit);
  }
  return std::nullopt;
}

std::optional<std::vector<uint8_t>> FuzzGuestMemory::readBytes(uint64_t address, std::size_t size) const {
  const auto bytes = from(address);
  // Checked before the copy, as a partial read is refused rather than shortened.
  if (!bytes || bytes->size() < size) return std::nullopt;
  return std::vector<uint8_t>(bytes->begin(), bytes->begin() + static_cast<std::ptrdiff_t>(size));
}

}  // namespace tvx::fuzz
