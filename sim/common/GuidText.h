// EFI_GUID as text ("F54DB1EE-4684-4F5B-9BB2-4A75E4D7576A") and as a key.
#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>

#include "sim/common/PeiAbi.h"

namespace tvx::sim {

// Upper-case registry format.
std::string formatGuid(const EFI_GUID& guid);
// Accepts the registry format in either case; nullopt on anything else.
std::optional<EFI_GUID> parseGuid(std::string_view text);

bool sameGuid(const EFI_GUID& a, const EFI_GUID& b);

// Orders GUIDs by their bytes, for maps keyed by GUID.
struct GuidLess {
  bool operator()(const EFI_GUID& a, const EFI_GUID& b) const;
};

}  // namespace tvx::sim
