// Reading the module's memory from the simulator: strings and GUIDs whose
// addresses arrive inside debug records. Every read is bounded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tvx::sim {

// No string read goes further than this many characters, whatever the
// caller asks for, so a missing NUL cannot run away.
inline constexpr std::size_t kGuestStringCap = 1024;

class GuestMemory {
 public:
  virtual ~GuestMemory() = default;
  // The NUL-terminated ASCII string at `address`, at most maxLength
  // characters (NUL excluded); nullopt when the address cannot be read.
  virtual std::optional<std::string> readAscii(uint64_t address, std::size_t maxLength) const = 0;
  // Appends what readAscii would return to `out`; false, with `out`
  // unchanged, when the address cannot be read. Memories that can append
  // without building a string of their own override it.
  virtual bool appendAscii(std::string& out, uint64_t address, std::size_t maxLength) const {
    const auto text = readAscii(address, maxLength);
    if (!text) return false;
    out += *text;
    return true;
  }
  // The same for a NUL-terminated UTF-16 string, maxLength in code units.
  virtual std::optional<std::u16string> readUtf16(uint64_t address, std::size_t maxLength) const = 0;
  // `size` bytes at `address`; nullopt when they cannot be read (the host
  // memory refuses more than kGuestStringCap bytes at once).
  virtual std::optional<std::vector<uint8_t>> readBytes(uint64_t address, std::size_t size) const = 0;
};

// The host build's memory: the module runs in this process and passes
// pointers into its own constant data or stack, so addresses are host
// pointers and are read directly. Only the null address is known to be
// unreadable; the length cap keeps a read near its start.
class HostGuestMemory final : public GuestMemory {
 public:
  std::optional<std::string> readAscii(uint64_t address, std::size_t maxLength) const override;
  bool appendAscii(std::string& out, uint64_t address, std::size_t maxLength) const override;
  std::optional<std::u16string> readUtf16(uint64_t address, std::size_t maxLength) const override;
  std::optional<std::vector<uint8_t>> readBytes(uint64_t address, std::size_t size) const override;
};

}  // namespace tvx::sim
