// Names that %r prints for EFI_STATUS codes.
//
// The tables are constant data (pointers included), so they stay in the
// read-only image of a module that executes in place.
#include "PrintFormat.h"

namespace {

// Indexed by the code of a success or warning status.
constexpr CONST CHAR8 *CONST WarningNames[] = {
    "Success",
    "Warning Unknown Glyph",
    "Warning Delete Failure",
    "Warning Write Failure",
    "Warning Buffer Too Small",
    "Warning Stale Data",
};

// Indexed by the code of an error status minus one (error code 0 has no name).
constexpr CONST CHAR8 *CONST ErrorNames[] = {
    "Load Error",           "Invalid Parameter",  "Unsupported",      "Bad Buffer Size", "Buffer Too Small", "Not Ready",
    "Device Error",         "Write Protected",    "Out of Resources", "Volume Corrupt",  "Volume Full",      "No Media",
    "Media changed",        "Not Found",          "Access Denied",    "No Response",     "No mapping",       "Time out",
    "Not started",          "Already started",    "Aborted",          "ICMP Error",      "TFTP Error",       "Protocol Error",
    "Incompatible Version", "Security Violation", "CRC Error",        "End of Media",    "Reserved (29)",    "Reserved (30)",
    "End of File",          "Invalid Language",   "Compromised Data",
};

static_assert (ARRAY_SIZE (ErrorNames) == 33, "error names run from code 1 to code 33");

}  // namespace

CONST CHAR8 *BasePrintLibStatusName (IN UINTN Status) {
  // The code is everything below the error bit; it is matched whole, so a
  // wide host status with bits above bit 31 never borrows a short code's name.
  UINTN Code = Status & ~(UINTN)MAX_BIT;
  if ((Status & (UINTN)MAX_BIT) == 0) {
    return Code < ARRAY_SIZE (WarningNames) ? WarningNames[Code] : nullptr;
  }
  return (Code >= 1 && Code <= ARRAY_SIZE (ErrorNames)) ? ErrorNames[Code - 1] : nullptr;
}
