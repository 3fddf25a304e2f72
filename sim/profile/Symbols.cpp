// Reading the function symbols of the running executable (ELF64, little
// endian, as the host build produces) from its section headers: the symbol
// table (SHT_SYMTAB) and the string table it links to.
#include "sim/profile/Symbols.h"

#include <cxxabi.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace tvx::sim {

namespace {

// Reads `size` bytes at `offset`; false on a short read.
bool readAt(int fd, uint64_t offset, void* out, std::size_t size) {
  auto* bytes = static_cast<char*>(out);
  while (size > 0) {
    const ssize_t got = pread(fd, bytes, size, static_cast<off_t>(offset));
    if (got <= 0) return false;
    bytes += got;
    size -= static_cast<std::size_t>(got);
    offset += static_cast<uint64_t>(got);
  }
  return true;
}

int mainProgramBias(dl_phdr_info* info, std::size_t, void* data) {
  *static_cast<uint64_t*>(data) = info->dlpi_addr;
  return 1;  // the first object is the program itself
}

// Drops every "(anonymous namespace)::" and ABI tag ("[abi:cxx11]").
std::string withoutAnonymousNamespaces(std::string name) {
  static constexpr std::string_view kAnonymous = "(anonymous namespace)::";
  for (std::size_t at; (at = name.find(kAnonymous)) != std::string::npos;) name.erase(at, kAnonymous.size());
  for (std::size_t at; (at = name.find("[abi:")) != std::string::npos;) {
    const std::size_t end = name.find(']', at);
    name.erase(at, end == std::string::npos ? std::string::npos : end + 1 - at);
  }
  return name;
}

}  // namespace

Symbols::Symbols() {
  dl_iterate_phdr(mainProgramBias, &bias_);
  const int fd = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  std::unique_ptr<int, void (*)(int*)> closer(new int(fd), [](int* descriptor) {
    close(*descriptor);
    delete descriptor;
  });
  Elf64_Ehdr header;
  if (!readAt(fd, 0, &header, sizeof header) || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_shentsize != sizeof(Elf64_Shdr)) {
    return;
  }
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  if (!readAt(fd, header.e_shoff, sections.data(), sections.size() * sizeof(Elf64_Shdr))) return;
  for (const Elf64_Shdr& table : sections) {
    if (table.sh_type != SHT_SYMTAB || table.sh_link >= sections.size()) continue;
    const Elf64_Shdr& names = sections[table.sh_link];
    strings_.resize(names.sh_size);
    std::vector<Elf64_Sym> entries(table.sh_size / sizeof(Elf64_Sym));
    if (!readAt(fd, names.sh_offset, strings_.data(), strings_.size()) ||
        !readAt(fd, table.sh_offset, entries.data(), entries.size() * sizeof(Elf64_Sym))) {
      strings_.clear();
      return;
    }
    for (const Elf64_Sym& entry : entries) {
      if (ELF64_ST_TYPE(entry.st_info) != STT_FUNC || entry.st_value == 0 || entry.st_name >= strings_.size()) continue;
      symbols_.push_back({entry.st_value, entry.st_size, entry.st_name});
    }
    break;
  }
  std::sort(symbols_.begin(), symbols_.end(), [](const Symbol& a, const Symbol& b) { return a.address < b.address; });
}

const Symbols& Symbols::ofThisProgram() {
  static const Symbols symbols;
  return symbols;
}

const std::string& Symbols::nameOf(const void* address) const {
  // There is one table per program (the constructor is private), so an
  // address names the same function on every thread and the thread's own
  // copy never goes stale.
  thread_local std::unordered_map<const void*, std::string> askedByThisThread;
  auto [it, added] = askedByThisThread.try_emplace(address);
  if (added) it->second = sharedNameOf(address);
  return it->second;
}

std::string Symbols::sharedNameOf(const void* address) const {
  {
    std::lock_guard<std::mutex> lock(cacheLock_);
    if (auto known = cache_.find(address); known != cache_.end()) return known->second;
  }
  std::string name = lookUp(address);
  std::lock_guard<std::mutex> lock(cacheLock_);
  return cache_.try_emplace(address, std::move(name)).first->second;
}

std::string Symbols::lookUp(const void* address) const {
  const uint64_t linked = reinterpret_cast<uint64_t>(address) - bias_;
  auto after = std::upper_bound(symbols_.begin(), symbols_.end(), linked,
                                [](uint64_t value, const Symbol& symbol) { return value < symbol.address; });
  if (after != symbols_.begin()) {
    const Symbol& symbol = *(after - 1);
    if (linked < symbol.address + std::max<uint64_t>(symbol.size, 1)) return shortName(strings_.c_str() + symbol.name);
  }
  char text[32];
  std::snprintf(text, sizeof text, "0x%" PRIxPTR, reinterpret_cast<uintptr_t>(address));
  return text;
}

std::string Symbols::shortName(std::string_view symbol) {
  std::string name(symbol);
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status),
                                                   std::free);
  const bool mangled = status == 0 && demangled;
  if (mangled) {
    name = withoutAnonymousNamespaces(demangled.get());
    // The parameter list, and a clone suffix after it.
    int depth = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
      if (name[i] == '<') ++depth;
      if (name[i] == '>') --depth;
      if (depth == 0 && name[i] == '(') {
        name.resize(i);
        break;
      }
    }
  } else if (const std::size_t dot = name.find('.', 1); dot != std::string::npos) {
    name.resize(dot);  // a C function's clone suffix ("foo.part.0")
  }
  // Template arguments at the end, then a template's return type before it.
  if (!name.empty() && name.back() == '>') {
    int depth = 0;
    for (std::size_t i = name.size(); i-- > 0;) {
      if (name[i] == '>') ++depth;
      if (name[i] == '<' && --depth == 0) {
        name.resize(i);
        break;
      }
    }
  }
  if (const std::size_t space = name.rfind(' '); mangled && space != std::string::npos) name.erase(0, space + 1);
  return name.empty() ? std::string(symbol) : name;
}

}  // namespace tvx::sim
