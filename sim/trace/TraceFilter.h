// Which trace lines to keep. A filter is a list of terms, each naming a
// field: "device=NAME", "kind=KIND" or "address=FIRST-LAST" (or one
// address). NAME and KIND may end in '*' to match a prefix ("device=tarvex*",
// "kind=io-*"); addresses are decimal or 0x-prefixed hex. A line is kept
// when, for every field the filter names, one of that field's terms
// matches it: terms of one field are alternatives, fields must all match.
// The empty filter keeps every line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tvx::sim {

class TraceFilter {
 public:
  // Adds the comma-separated terms of `text`; throws std::invalid_argument
  // naming the first bad term.
  void add(std::string_view text);

  bool empty() const { return devices_.empty() && kinds_.empty() && ranges_.empty(); }

  // Whether a line of this device ("-" for a wait), kind and address
  // (nullopt for a wait) is kept.
  bool keeps(std::string_view device, std::string_view kind, std::optional<uint64_t> address) const;

 private:
  struct Range {
    uint64_t first, last;
  };
  static bool matches(const std::vector<std::string>& patterns, std::string_view value);

  std::vector<std::string> devices_;
  std::vector<std::string> kinds_;
  std::vector<Range> ranges_;
};

}  // namespace tvx::sim
