// `tvx nvram check NVRAM.bin [--scenario FILE] [--json]`: which path the
// next first PEI pass takes on an NVRAM image, and why, found by booting
// the module on a copy of it (the scenario's server, or the default one,
// with the image as its NVRAM and the ASIC at the start of its reset
// sequence), so that the check cannot disagree with a boot. Beside the path
// it shows the state of each field the pass checks: the signatures, the
// identity fields' checksums, the password records ("none", "valid", "CRC
// missing" or "corrupt"; never their bytes), the requests pending and the
// region locks the pass leaves. The file is only read.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/boot/Scenario.h"

namespace tvx::cli {

struct CheckedField {
  std::string name;   // "NVRAM signature", "power-on password", ...
  std::string where;  // its NVRAM offset, as hex
  std::string state;  // "valid", "missing", "none", "CRC missing", ...
};

struct NvramCheck {
  std::string path;  // as boots[].path names it
  std::string why;
  std::string then;  // what the pass does next: the outcome of the boot
  std::array<uint8_t, 2> earlyPostErrors{};
  std::vector<CheckedField> fields;
  std::vector<CheckedField> locks;  // the regions, as the pass leaves them
};

// Checks `nvram` (0xC0000 bytes) on the server of `scenario`.
NvramCheck checkNvram(std::span<const uint8_t> nvram, const sim::Scenario& scenario);

std::string renderNvramCheckText(const std::string& label, const NvramCheck& check);
nlohmann::json renderNvramCheckJson(const NvramCheck& check);

}  // namespace tvx::cli
