// [management_processor]: how the management processor hands over the EV
// store, whether it marks the store busy at power-on, and the network
// addresses it keeps in the NVRAM.
#include <arpa/inet.h>

#include "sim/boot/ScenarioTables.h"

namespace tvx::sim {

namespace {

// Parses the text under key into network-order bytes, as inet_pton writes them. Size has to match
// the family, 4 for AF_INET and 16 for AF_INET6, because inet_pton writes that many bytes without
// knowing the array's size. An absent key gives nullopt, so the caller keeps the address it had.
template <std::size_t Size>
std::optional<std::array<uint8_t, Size>> readAddress(const ScenarioReader& reader, const toml::table& section,
                                                     std::string_view key, int family, const char* form) {
  const std::string path = "management_processor";
  const std::optional<std::string> text = reader.optionalString(section, key, path);
  if (!text) return std::nullopt;
  std::array<uint8_t, Size> address{};
  // Only 1 means success: inet_pton returns 0 for malformed text and -1 for a family it does not
  // support.
  if (::inet_pton(family, text->c_str(), address.data()) != 1) {
    reader.fail("'" + ScenarioReader::join(path, key) + "' must be " + form);
  }
  return address;
}

}  // namespace

void readManagementProcessorTable(const ScenarioReader& reader, const toml::node& node, Scenario& scenario) {
  ManagementProcessorLayout& processor = scenario.server.managementProcessor;
  const std::string path = "management_processor";
  const toml::table& section = reader.asTable(node, path);
  reader.checkKeys(section, path, {"busy_polls", "never_free", "ev_store_busy", "ipv4", "ipv6", "ip_indicator"});
  const auto busyPolls = reader.optionalInteger(section, "busy_polls", path, 0xFFFFFFFF);
  if (busyPolls) processor.busyPolls = static_cast<uint32_t>(*busyPolls);
  if (auto neverFree = reader.optionalBool(section, "never_free", path)) processor.neverFree = *neverFree;
  // Checked on the resulting layout, not on the keys just read: never_free = true also fails when
  // a nonzero busyPolls was already in the layout, and then the table has to set busy_polls = 0 as
  // well.
  if (processor.neverFree && processor.busyPolls != 0)
    reader.fail("'" + path + ".busy_polls' must be 0 when 'never_free' is true");
  if (auto busy = reader.optionalBool(section, "ev_store_busy", path)) processor.evStoreBusy = *busy;
  if (auto ipv4 = readAddress<4>(reader, section, "ipv4", AF_INET, "an IPv4 address (\"10.20.30.40\")")) {
    processor.ipv4 = ipv4;
  }
  if (auto ipv6 = readAddress<16>(reader, section, "ipv6", AF_INET6, "an IPv6 address (\"fe80::1\")")) {
    processor.ipv6 = ipv6;
  }
  if (auto indicator = reader.optionalInteger(section, "ip_indicator", path, 0xFF)) {
    processor.ipIndicator = static_cast<uint8_t>(*indicator);
  }
}

}  // namespace tvx::sim
