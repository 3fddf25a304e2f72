// The text and JSON renderings of an EV store listing, shared by
// `tvx nvram ev list` and the boot reports.
#include <cstdio>
#include <iomanip>
#include <sstream>

#include "sim/boot/ReportRenderers.h"
#include "sim/common/StatusText.h"

namespace tvx::sim {

namespace {

std::string printable(const std::vector<uint8_t>& bytes) {
  std::string text;
  for (uint8_t byte : bytes) text += byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '.';
  return text;
}

// A name as text can carry it: bytes outside printable ASCII (a corrupt
// store may hold any, and JSON takes no bytes that are not UTF-8) as \xNN,
// and the backslash too, so that the escapes stay unambiguous.
std::string shownName(const std::string& name) {
  std::string text;
  char escape[8];
  for (char c : name) {
    const auto byte = static_cast<uint8_t>(c);
    if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
      text += c;
    } else {
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      text += escape;
    }
  }
  return text;
}

}  // namespace

std::string renderEvStoreText(const EvStoreListing& store) {
  std::ostringstream out;
  for (const EvEntry& ev : store.evs) {
    char size[16];
    std::snprintf(size, sizeof size, "%5zu", ev.value.size());
    out << std::left << std::setw(8) << shownName(ev.name) << "  " << size << "  " << hexBytes(ev.value) << "  "
        << printable(ev.value) << "\n";
  }
  if (store.error) out << "stopped: " << statusName(*store.error) << " (" << hex32(*store.error) << ")\n";
  out << "checksum: " << (store.checksumOk ? "ok" : "bad") << "\n";
  return out.str();
}

nlohmann::json renderEvStoreJson(const EvStoreListing& store) {
  nlohmann::json evs = nlohmann::json::array();
  for (const EvEntry& ev : store.evs) {
    evs.push_back({{"name", shownName(ev.name)}, {"size", ev.value.size()}, {"hex", hexBytes(ev.value)}});
  }
  nlohmann::json json = {{"evs", evs}, {"checksum_ok", store.checksumOk}};
  if (store.error) json["error"] = statusName(*store.error);
  return json;
}

}  // namespace tvx::sim
