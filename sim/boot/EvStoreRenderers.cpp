// The text and JSON renderings of an EV store listing, shared by
// `tvx nvram ev list` and the boot reports.
#include <cstdio>
#include <iomanip>
#include <sstream>

#include "sim/boot/PrintableText.h"
#include "sim/boot/ReportRenderers.h"
#include "sim/common/StatusText.h"

namespace tvx::sim {

namespace {

// The value's bytes as ASCII, '.' for each that is not printable.
std::string asciiColumn(const std::vector<uint8_t>& bytes) {
  std::string text;
  for (uint8_t byte : bytes) text += byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '.';
  return text;
}

}  // namespace

std::string renderEvStoreText(const EvStoreListing& store) {
  std::ostringstream out;
  for (const EvEntry& ev : store.evs) {
    char size[16];
    std::snprintf(size, sizeof size, "%5zu", ev.value.size());
    out << std::left << std::setw(8) << printable(ev.name) << "  " << size << "  " << hexBytes(ev.value) << "  "
        << asciiColumn(ev.value) << "\n";
  }
  if (store.error) out << "stopped: " << statusName(*store.error) << " (" << hex32(*store.error) << ")\n";
  out << "checksum: " << (store.checksumOk ? "ok" : "bad") << "\n";
  return out.str();
}

nlohmann::json renderEvStoreJson(const EvStoreListing& store) {
  nlohmann::json evs = nlohmann::json::array();
  for (const EvEntry& ev : store.evs) {
    evs.push_back({{"name", printable(ev.name)}, {"size", ev.value.size()}, {"hex", hexBytes(ev.value)}});
  }
  nlohmann::json json = {{"evs", evs}, {"checksum_ok", store.checksumOk}};
  if (store.error) json["error"] = statusName(*store.error);
  return json;
}

}  // namespace tvx::sim
