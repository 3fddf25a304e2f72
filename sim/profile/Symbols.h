// The names of this program's functions, read from its own ELF symbol table
// (/proc/self/exe), so that a profile can name the module's functions by the
// addresses the function hooks pass.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tvx::sim {

class Symbols {
 public:
  // The table of the running program, read on first use.
  static const Symbols& ofThisProgram();

  // The function that holds `address`, by its short name (see shortName),
  // or its address in hex when no symbol covers it. Names are worked out
  // once per address and kept (thread-safe); each thread also keeps the
  // names it has asked for, so that threads profiling boots at once do not
  // meet at one lock for every name. The reference stays valid for the life
  // of the calling thread.
  const std::string& nameOf(const void* address) const;

  // A symbol's name as a profile shows it: demangled, without its parameter
  // list, template arguments, anonymous namespace, ABI tag or clone suffix
  // ("(anonymous namespace)::LocateRequiredPpi<X>(...) [clone .isra.0]"
  // becomes "LocateRequiredPpi").
  static std::string shortName(std::string_view symbol);

 private:
  struct Symbol {
    uint64_t address;  // as linked; the load bias is added when looking up
    uint64_t size;
    uint32_t name;  // offset into strings_
  };

  Symbols();
  std::string lookUp(const void* address) const;
  std::string sharedNameOf(const void* address) const;

  std::vector<Symbol> symbols_;  // sorted by address
  std::string strings_;
  uint64_t bias_ = 0;
  mutable std::mutex cacheLock_;
  mutable std::unordered_map<const void*, std::string> cache_;
};

}  // namespace tvx::sim
