// The two renderings of a run: readable text for a terminal and JSON for
// tools.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "sim/boot/BootReport.h"

namespace tvx::sim {

// With colourScreen, the screens carry 24-bit ANSI colours (for a terminal).
std::string renderText(const RunReport& report, bool colourScreen = false);
nlohmann::json renderJson(const RunReport& report);

// "51719025-0DC6-4AE7-A999-5D4E82901520/0x10000008", the key of a PCD.
std::string pcdKey(const EFI_GUID& space, uint64_t token);

}  // namespace tvx::sim
