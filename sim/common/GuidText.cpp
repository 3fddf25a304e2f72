// EFI_GUID formatting, parsing and ordering.
#include "sim/common/GuidText.h"

#include <cstdio>
#include <cstring>

namespace tvx::sim {

// Converts GUIDs to registry text and back. parseGuid first checks the length and the four
// hyphens, so that its substr calls stay in range, then has hexField read each group as one number
// and splits those numbers into the GUID's fields. The first three groups are integers, while the
// last two are bytes in text order.
std::string formatGuid(const EFI_GUID& guid) {
  char text[37];
  std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", guid.Data1, guid.Data2,
                guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                guid.Data4[6], guid.Data4[7]);
  return text;
}

namespace {

std::optional<unsigned> hexDigit(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
  return std::nullopt;
}

std::optional<unsigned long long> hexField(std::string_view text) {
  unsigned long long value = 0;
  for (char c : text) {
    auto digit = hexDigit(c);
    if (!digit) return std::nullopt;
    // Each digit shifts the earlier ones up by four bits: "1F" gives 1, then 1 * 16 + 15 = 31. The
    // longest group has 12 digits, 48 bits, so nothing is shifted out.
    value = value << 4 | *digit;
  }
  return value;
}

}  // namespace

std::optional<EFI_GUID> parseGuid(std::string_view text) {
  // 8-4-4-4-12 hex digits.
  if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') return std::nullopt;
  auto d1 = hexField(text.substr(0, 8));
  auto d2 = hexField(text.substr(9, 4));
  auto d3 = hexField(text.substr(14, 4));
  auto d4a = hexField(text.substr(19, 4));
  auto d4b = hexField(text.substr(24, 12));
  if (!d1 || !d2 || !d3 || !d4a || !d4b) return std::nullopt;
  EFI_GUID guid{};
  guid.Data1 = static_cast<UINT32>(*d1);
  guid.Data2 = static_cast<UINT16>(*d2);
  guid.Data3 = static_cast<UINT16>(*d3);
  guid.Data4[0] = static_cast<UINT8>(*d4a >> 8);
  guid.Data4[1] = static_cast<UINT8>(*d4a);
  // The leftmost digit pair is the highest byte: i = 0 shifts by 40 bits to fill Data4[2], and i =
  // 5 shifts by 0 to fill Data4[7].
  for (int i = 0; i < 6; ++i) guid.Data4[2 + i] = static_cast<UINT8>(*d4b >> (8 * (5 - i)));
  return guid;
}

}  // namespace tvx::sim
