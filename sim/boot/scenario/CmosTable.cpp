// [cmos]: the debug-mode byte and writes into either 128-byte bank.
#include <algorithm>

#include "sim/boot/ScenarioTables.h"

namespace tvx::sim {

// Edits the CMOS bytes in place, with 'debug_mode' stored first. A write to the same register in
// the upper bank's list therefore replaces it.
void readCmosTable(const ScenarioReader& reader, const toml::node& node, Scenario& scenario) {
  ServerLayout& server = scenario.server;
  const toml::table& section = reader.asTable(node, "cmos");
  reader.checkKeys(section, "cmos", {"debug_mode", "lower", "upper"});
  if (auto mode = reader.optionalInteger(section, "debug_mode", "cmos", 0xFF)) {
    server.cmos[kCmosBankSize] = static_cast<uint8_t>(*mode);  // upper bank, register 0x80
  }
  for (std::string_view bankName : {"lower", "upper"}) {
    const std::string path = "cmos." + std::string(bankName);
    const toml::table* bank = reader.table(section, bankName, "cmos");
    if (bank == nullptr) continue;
    reader.checkKeys(*bank, path, {"write"});
    std::vector<uint8_t> image(kCmosBankSize);
    // The upper bank follows the lower one in the same array, so byte 0 of its image is register
    // 0x80.
    const std::size_t first = bankName == "lower" ? 0 : kCmosBankSize;
    // The image starts from the bank's current bytes; starting from zeros would wipe the registers
    // that no write touches when it is copied back.
    std::copy_n(server.cmos.begin() + static_cast<std::ptrdiff_t>(first), kCmosBankSize, image.begin());
    reader.applyWrites(*bank, path, image, 0);
    std::copy(image.begin(), image.end(), server.cmos.begin() + static_cast<std::ptrdiff_t>(first));
  }
}

}  // namespace tvx::sim
