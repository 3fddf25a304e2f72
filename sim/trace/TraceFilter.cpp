// Parsing and matching trace filter terms.
#include "sim/trace/TraceFilter.h"

#include <charconv>
#include <stdexcept>

namespace tvx::sim {

namespace {

// Parses filter terms into lists of devices, kinds and address ranges, and tests trace lines
// against those lists. add appends, so several calls build up one filter; when it throws, the
// terms before the bad one have already been added. keeps checks the fields one after another and
// skips a field whose list is empty.
std::optional<uint64_t> parseNumber(std::string_view text) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // Requiring the parse to stop at the end rejects trailing text such as "12ab"; a number too
  // large for 64 bits is reported through error.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

void TraceFilter::add(std::string_view text) {
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    const std::string_view term = text.substr(0, comma);
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    const std::size_t equals = term.find('=');
    const std::string_view field = term.substr(0, equals);
    const std::string_view value = equals == std::string_view::npos ? std::string_view() : term.substr(equals + 1);
    // Always throws, so the code after a call to it can rely on the condition that was checked.
    auto bad = [&](const std::string& why) {
      throw std::invalid_argument("trace filter term '" + std::string(term) + "': " + why);
    };
    // Also catches a term without '=' and an empty term between two commas.
    if (value.empty()) bad("expected device=NAME, kind=KIND or address=FIRST-LAST");
    if (field == "device") {
      devices_.emplace_back(value);
    } else if (field == "kind") {
      kinds_.emplace_back(value);
    } else if (field == "address") {
      const std::size_t dash = value.find('-');
      const std::optional<uint64_t> first = parseNumber(value.substr(0, dash));
      // A single address becomes a range of one. "0x70-" is rejected, since the text after the
      // dash is empty.
      const std::optional<uint64_t> last = dash == std::string_view::npos ? first : parseNumber(value.substr(dash + 1));
      if (!first || !last || *last < *first) bad("expected an address or a range FIRST-LAST");
      ranges_.push_back({*first, *last});
    } else {
      bad("unknown field '" + std::string(field) + "' (device, kind or address)");
    }
  }
}

bool TraceFilter::matches(const std::vector<std::string>& patterns, std::string_view value) {
  for (const std::string& pattern : patterns) {
    if (!pattern.empty() && pattern.back() == '*') {
      // The '*' itself is left out of the comparison, so a lone "*" has an empty prefix and
      // matches every value.
      if (value.substr(0, pattern.size() - 1) == std::string_view(pattern).substr(0, pattern.size() - 1)) return true;
    } else if (value == pattern) {
      return true;
    }
  }
  return false;
}

bool TraceFilter::keeps(std::string_view device, std::string_view kind, std::optional<uint64_t> address) const {
  if (!devices_.empty() && !matches(devices_, device)) return false;
  if (!kinds_.empty() && !matches(kinds_, kind)) return false;
  if (!ranges_.empty()) {
    if (!address) return false;
    bool inside = false;
    for (const Range& range : ranges_) inside = inside || (*address >= range.first && *address <= range.last);
    if (!inside) return false;
  }
  return true;
}

}  // namespace tvx::sim
