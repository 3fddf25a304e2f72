// The image's function symbols, read from the map file the linker writes
// beside it (lld-link's "Publics by Value" table): which function an
// address is in, and where a named function starts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tvx::sim {

class PeImage;

struct ImageSymbol {
  uint32_t address = 0;  // relative to the image base
  // The source names of the functions at this address: the linker folds
  // identical functions into one, so several may share it.
  std::vector<std::string> names;

  // "FreePool" or "FreePool (+8 folded)".
  std::string label() const;
};

class ImageSymbols {
 public:
  // Reads the map's public symbols that lie in the image's executable
  // sections. Throws ImageError when the text has no public symbol table or
  // none of its symbols is code, or when its entry point is not the image's
  // (the map belongs to another build).
  static ImageSymbols parse(std::string_view mapText, const PeImage& image);

  // The function whose code covers `address` (relative to the image base):
  // the last symbol at or below it in the same section.
  const ImageSymbol* functionAt(uint32_t address) const;
  // Where the function with this source name starts, if the image has it.
  std::optional<uint32_t> find(std::string_view name) const;
  // "EnumerateTarvex+0x5A", or "" for an address no function covers.
  std::string describe(uint32_t address) const;

  const std::vector<ImageSymbol>& functions() const { return functions_; }

 private:
  struct Span {
    uint32_t first;
    uint32_t end;
  };
  std::vector<ImageSymbol> functions_;  // by address
  std::vector<Span> code_;              // the executable sections
};

// The source name of a decorated symbol: "?Fn0Read@@YAIPBU_TVX_FN0_PPI@@GEGPAX@Z"
// gives "Fn0Read", "?Run@Scope@@..." gives "Scope::Run", "__ModuleEntryPoint"
// (a C name with its underscore) gives "_ModuleEntryPoint".
std::string undecoratedName(std::string_view symbol);

}  // namespace tvx::sim
