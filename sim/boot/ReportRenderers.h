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

// Two upper-case hex digits per byte, no separator.
std::string hexBytes(const std::vector<uint8_t>& bytes);

// The EV store: one line per EV (name, size, value in hex, printable
// ASCII), then "checksum: ok" or "checksum: bad". In both renderings a
// name is shown as printable() shows outside text: control characters and
// bytes that are not UTF-8 read as escapes.
std::string renderEvStoreText(const EvStoreListing& store);
// {"evs": [{"name", "size", "hex"}...], "checksum_ok": bool}, and "error"
// (the status name) when the listing stopped early.
nlohmann::json renderEvStoreJson(const EvStoreListing& store);

// "51719025-0DC6-4AE7-A999-5D4E82901520/0x10000008", the key of a PCD.
std::string pcdKey(const EFI_GUID& space, uint64_t token);

}  // namespace tvx::sim
