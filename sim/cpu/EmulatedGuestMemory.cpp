// Bounded reads of guest memory for the listener.
#include "sim/cpu/EmulatedGuestMemory.h"

#include <algorithm>

#include "sim/cpu/EmulatedCpu.h"

namespace tvx::sim {

namespace {

// A NUL-terminated string of units of `Unit`, read unit by unit while the
// memory lasts: nullopt when not even the first unit is memory.
template <typename Unit>
std::optional<std::basic_string<Unit>> readString(const EmulatedCpu* cpu, uint64_t address, std::size_t maxLength) {
  if (cpu == nullptr || address == 0 || !cpu->isMemory(address, sizeof(Unit))) return std::nullopt;
  std::basic_string<Unit> text;
  const std::size_t limit = std::min(maxLength, kGuestStringCap);
  for (uint64_t at = address; text.size() < limit && cpu->isMemory(at, sizeof(Unit)); at += sizeof(Unit)) {
    Unit unit{};
    cpu->read(static_cast<uint32_t>(at), &unit, sizeof unit);
    if (unit == 0) break;
    text.push_back(unit);
  }
  return text;
}

}  // namespace

std::optional<std::string> EmulatedGuestMemory::readAscii(uint64_t address, std::size_t maxLength) const {
  return readString<char>(cpu_, address, maxLength);
}

std::optional<std::u16string> EmulatedGuestMemory::readUtf16(uint64_t address, std::size_t maxLength) const {
  return readString<char16_t>(cpu_, address, maxLength);
}

std::optional<std::vector<uint8_t>> EmulatedGuestMemory::readBytes(uint64_t address, std::size_t size) const {
  if (cpu_ == nullptr || address == 0 || size > kGuestStringCap || !cpu_->isMemory(address, size)) return std::nullopt;
  std::vector<uint8_t> bytes(size);
  cpu_->read(static_cast<uint32_t>(address), bytes.data(), size);
  return bytes;
}

}  // namespace tvx::sim
