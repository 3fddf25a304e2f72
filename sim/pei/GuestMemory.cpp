// Host-memory reads for the host build.
#include "sim/pei/GuestMemory.h"

#include <algorithm>
#include <cstring>

namespace tvx::sim {

namespace {
const uint8_t* hostPointer(uint64_t address) {
  // In the host build the module's pointers are host addresses.
  return reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(address));  // NOLINT(performance-no-int-to-ptr)
}
}  // namespace

std::optional<std::string> HostGuestMemory::readAscii(uint64_t address, std::size_t maxLength) const {
  std::string text;
  if (!appendAscii(text, address, maxLength)) return std::nullopt;
  return text;
}

bool HostGuestMemory::appendAscii(std::string& out, uint64_t address, std::size_t maxLength) const {
  if (address == 0) return false;
  const auto* at = reinterpret_cast<const char*>(hostPointer(address));
  // strnlen reads no further than the NUL or the limit.
  out.append(at, strnlen(at, std::min(maxLength, kGuestStringCap)));
  return true;
}

std::optional<std::u16string> HostGuestMemory::readUtf16(uint64_t address, std::size_t maxLength) const {
  if (address == 0) return std::nullopt;
  const uint8_t* at = hostPointer(address);
  const std::size_t limit = std::min(maxLength, kGuestStringCap);
  std::u16string text;
  for (std::size_t i = 0; i < limit; ++i) {
    char16_t unit;
    std::memcpy(&unit, at + 2 * i, sizeof unit);  // the string need not be aligned
    if (unit == 0) break;
    text.push_back(unit);
  }
  return text;
}

std::optional<std::vector<uint8_t>> HostGuestMemory::readBytes(uint64_t address, std::size_t size) const {
  if (address == 0 || size > kGuestStringCap) return std::nullopt;
  const uint8_t* at = hostPointer(address);
  return std::vector<uint8_t>(at, at + size);
}

}  // namespace tvx::sim
