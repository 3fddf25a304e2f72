// Parsing lld-link's map file. Each public symbol line reads
//   " 0001:00000000       ?IoRead8@@YAEI@Z           0000000000000220     IoLib.cpp.obj"
// (section:offset, decorated name, address with the preferred base added,
// object); the table follows the line "Address  Publics by Value ...".
#include "sim/cpu/ImageSymbols.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "sim/cpu/PeImage.h"

namespace tvx::sim {

namespace {

// Turns the text of a linker map into a list of functions sorted by address and answers lookups on
// it. parse first collects the image's executable spans, then keeps only the symbols inside them,
// merges names that share an address, sorts, and checks the entry point against the image.
// functionAt needs that sort for its binary search and the spans to stop at a section's end.
// describe builds on functionAt, while find scans the names one by one.
std::optional<uint64_t> parseHex(const std::string& text) {
  if (text.empty() || text.size() > 16) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return std::nullopt;
    value = value << 4 | static_cast<uint64_t>(digit);
  }
  return value;
}

}  // namespace

std::string undecoratedName(std::string_view symbol) {
  if (symbol.size() > 1 && symbol[0] == '?' && symbol[1] != '?') {
    const std::size_t end = symbol.find("@@");
    // end counts from the start of the symbol, so end - 1 leaves out the leading '?': in
    // "?Run@Scope@@" end is 10, and the 9 characters "Run@Scope" remain.
    std::string_view qualified = symbol.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1);
    // Name@Scope@Outer: innermost first.
    std::vector<std::string> parts;
    for (std::size_t at = 0;;) {
      const std::size_t next = qualified.find('@', at);
      std::string part(qualified.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at));
      // An anonymous namespace is encoded as ?A0x and a hash, which would tell a reader nothing.
      parts.push_back(part.rfind("?A0x", 0) == 0 ? "(anonymous namespace)" : part);
      if (next == std::string_view::npos) break;
      at = next + 1;
    }
    std::string name;
    for (auto part = parts.rbegin(); part != parts.rend(); ++part) name += (name.empty() ? "" : "::") + *part;
    return name;
  }
  if (!symbol.empty() && symbol[0] == '_') return std::string(symbol.substr(1));
  return std::string(symbol);
}

std::string ImageSymbol::label() const {
  if (names.empty()) return "";
  if (names.size() == 1) return names.front();
  return names.front() + " (+" + std::to_string(names.size() - 1) + " folded)";
}

ImageSymbols ImageSymbols::parse(std::string_view mapText, const PeImage& image) {
  ImageSymbols symbols;
  // The spans must be complete before the table is read, since they decide which symbols count as
  // code.
  for (const PeSection& section : image.sections()) {
    if (section.executable()) symbols.code_.push_back({section.address, section.address + section.extent()});
  }

  std::istringstream lines{std::string(mapText)};
  std::string line;
  uint64_t preferredBase = 0;
  bool inTable = false;
  bool sawTable = false;
  while (std::getline(lines, line)) {
    const std::size_t base = line.find("Preferred load address is ");
    if (base != std::string::npos) {
      // 26 is the length of the phrase searched for. getline leaves a carriage return on the line,
      // and parseHex refuses any character that is not a hex digit, so the number is cut before
      // it.
      preferredBase = parseHex(line.substr(base + 26, line.find_first_of(" \r", base + 26) - (base + 26))).value_or(0);
      continue;
    }
    if (line.find("Publics by Value") != std::string::npos) {
      inTable = sawTable = true;
      continue;
    }
    if (!inTable) continue;
    std::istringstream fields(line);
    std::string where, name, address;
    // Skips blank lines and headings, which lack the three fields or the colon of section:offset.
    if (!(fields >> where >> name >> address) || where.find(':') == std::string::npos) continue;
    const std::optional<uint64_t> value = parseHex(address);
    // Comparing with the base first keeps the unsigned subtraction from wrapping, and the image
    // size bounds the result so that it fits 32 bits.
    if (!value || *value < preferredBase || *value - preferredBase >= image.imageSize()) continue;
    const auto rva = static_cast<uint32_t>(*value - preferredBase);
    const bool code = std::any_of(symbols.code_.begin(), symbols.code_.end(),
                                  [&](const Span& span) { return rva >= span.first && rva < span.end; });
    if (!code) continue;
    // Only the entry added last is compared, so folded names merge when the map lists them next to
    // each other.
    if (!symbols.functions_.empty() && symbols.functions_.back().address == rva) {
      symbols.functions_.back().names.push_back(undecoratedName(name));
    } else {
      symbols.functions_.push_back({rva, {undecoratedName(name)}});
    }
  }
  if (!sawTable) throw ImageError("the map has no table of public symbols");
  if (symbols.functions_.empty()) throw ImageError("the map names no function of the image");
  // inTable is never cleared, so later lines of the same shape are taken too and may start again
  // at low addresses; functionAt needs one ascending order.
  std::stable_sort(symbols.functions_.begin(), symbols.functions_.end(),
                   [](const ImageSymbol& a, const ImageSymbol& b) { return a.address < b.address; });
  // A map that does not name the entry point passes without this check.
  const std::optional<uint32_t> entry = symbols.find("_ModuleEntryPoint");
  if (entry && *entry != image.entryPoint()) {
    throw ImageError("the map belongs to another build: it puts _ModuleEntryPoint elsewhere than the image's entry");
  }
  return symbols;
}

const ImageSymbol* ImageSymbols::functionAt(uint32_t address) const {
  // Finds the first symbol above the address and steps back one: with symbols at 0x100 and 0x200,
  // address 0x1FF gives the one at 0x100.
  auto after = std::upper_bound(functions_.begin(), functions_.end(), address,
                                [](uint32_t value, const ImageSymbol& symbol) { return value < symbol.address; });
  if (after == functions_.begin()) return nullptr;
  const ImageSymbol& symbol = *std::prev(after);
  // The span is that of the symbol, not of the address, so an address past the section's end gives
  // null rather than the last function before it.
  for (const Span& span : code_) {
    if (symbol.address >= span.first && symbol.address < span.end) {
      return address < span.end ? &symbol : nullptr;
    }
  }
  return nullptr;
}

std::optional<uint32_t> ImageSymbols::find(std::string_view name) const {
  for (const ImageSymbol& symbol : functions_) {
    if (std::find(symbol.names.begin(), symbol.names.end(), name) != symbol.names.end()) return symbol.address;
  }
  return std::nullopt;
}

std::string ImageSymbols::describe(uint32_t address) const {
  const ImageSymbol* symbol = functionAt(address);
  if (symbol == nullptr) return "";
  char offset[16];
  // The longest text, "+0xFFFFFFFF" and its terminator, takes 12 of the 16 bytes.
  std::snprintf(offset, sizeof offset, "+0x%X", address - symbol->address);
  return symbol->names.front() + (address == symbol->address ? "" : offset);
}

}  // namespace tvx::sim
