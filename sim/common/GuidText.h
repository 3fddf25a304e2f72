// EFI_GUID as text ("F54DB1EE-4684-4F5B-9BB2-4A75E4D7576A") and as a key.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "sim/common/PeiAbi.h"

namespace tvx::sim {

// Upper-case registry format.
std::string formatGuid(const EFI_GUID& guid);
// Accepts the registry format in either case; nullopt on anything else.
std::optional<EFI_GUID> parseGuid(std::string_view text);

// The GUID's bytes as two numbers that order as the bytes do (the first
// byte most significant), so that a comparison is two loads, not a call.
struct GuidHalves {
  uint64_t first;
  uint64_t second;
  explicit GuidHalves(const EFI_GUID& guid) {
    static_assert(sizeof(EFI_GUID) == 16);
    std::memcpy(&first, &guid, 8);
    std::memcpy(&second, reinterpret_cast<const unsigned char*>(&guid) + 8, 8);
    if constexpr (std::endian::native == std::endian::little) {
      first = __builtin_bswap64(first);
      second = __builtin_bswap64(second);
    }
  }
  friend bool operator==(const GuidHalves& a, const GuidHalves& b) {
    return a.first == b.first && a.second == b.second;
  }
  friend bool operator<(const GuidHalves& a, const GuidHalves& b) {
    return a.first != b.first ? a.first < b.first : a.second < b.second;
  }
};

inline bool sameGuid(const EFI_GUID& a, const EFI_GUID& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Orders GUIDs by their bytes, for maps keyed by GUID.
struct GuidLess {
  bool operator()(const EFI_GUID& a, const EFI_GUID& b) const { return GuidHalves(a) < GuidHalves(b); }
};

}  // namespace tvx::sim
