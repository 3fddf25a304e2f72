// Status encodings and the names by which reports show them.
#include "sim/common/StatusText.h"

#include <array>
#include <cstdio>

namespace tvx::sim {

// Reduces statuses to one 32-bit form and shows them as names or hex. canonicalStatus moves the
// error bit from the top of the given width to bit 31; statusName takes that form apart again to
// choose a table and an index, and falls back to hex32 when the table has no entry.
uint32_t canonicalStatus(uint64_t status, unsigned statusBytes) {
  // With 8 bytes the test is on bit 63, so 0x800000000000000E becomes 0x8000000E; with 4 bytes it
  // is on bit 31 and the value stays as it was.
  const uint64_t errorBit = uint64_t{1} << (statusBytes * 8 - 1);
  // Only the low 31 bits survive, so the error bit of a 4-byte status does not leak into the code.
  const uint32_t code = static_cast<uint32_t>(status & 0x7FFFFFFF);
  return (status & errorBit) != 0 ? (0x80000000u | code) : code;
}

std::string statusName(uint32_t canonical) {
  static constexpr std::array<const char*, 6> kWarnings = {"Success",
                                                           "Warning Unknown Glyph",
                                                           "Warning Delete Failure",
                                                           "Warning Write Failure",
                                                           "Warning Buffer Too Small",
                                                           "Warning Stale Data"};
  static constexpr std::array<const char*, 34> kErrors = {
      "Reserved (0)",     "Load Error",           "Invalid Parameter",
      "Unsupported",      "Bad Buffer Size",      "Buffer Too Small",
      "Not Ready",        "Device Error",         "Write Protected",
      "Out of Resources", "Volume Corrupt",       "Volume Full",
      "No Media",         "Media changed",        "Not Found",
      "Access Denied",    "No Response",          "No mapping",
      "Time out",         "Not started",          "Already started",
      "Aborted",          "ICMP Error",           "TFTP Error",
      "Protocol Error",   "Incompatible Version", "Security Violation",
      "CRC Error",        "End of Media",         "Reserved (29)",
      "Reserved (30)",    "End of File",          "Invalid Language",
      "Compromised Data"};
  const uint32_t code = canonical & 0x7FFFFFFF;
  if ((canonical & 0x80000000u) == 0) {
    if (code < kWarnings.size()) return kWarnings[code];
  } else if (code != 0 && code < kErrors.size()) {
    return kErrors[code];
  }
  return hex32(canonical);
}

std::string hex32(uint32_t value) {
  // Exactly "0x", eight digits and the terminator.
  char text[11];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

std::string hex16(uint16_t value) {
  char text[7];
  std::snprintf(text, sizeof text, "0x%04X", value);
  return text;
}

std::string hexNumber(uint64_t value) {
  // The longest text is "0x", 16 digits and the terminator, 19 characters.
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

}  // namespace tvx::sim
