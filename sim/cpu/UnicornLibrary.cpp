// Opening the emulator library and resolving its entry points.
#include "sim/cpu/UnicornLibrary.h"

#include <dlfcn.h>

#include <cstdlib>
#include <string>
#include <type_traits>
#include <variant>

namespace tvx::sim {

namespace {

// What opening gave: the entry points, or why there are none.
using Opened = std::variant<UnicornLibrary, std::string>;

// Returns a failure as text instead of throwing, so that unicornLibrary can store either outcome
// and raise the same reason on each call.
Opened openLibrary() {
  const char* chosen = std::getenv("TVX_UNICORN_LIBRARY");
  // An empty variable counts as unset. The default name carries the major version of the headers
  // built against: major 2 gives "libunicorn.so.2".
  const std::string name =
      chosen != nullptr && *chosen != '\0' ? chosen : "libunicorn.so." + std::to_string(UC_API_MAJOR);
  const std::string missing = "the emulated processor needs the Unicorn library";
  // Never closed: translated code and hooks live in it until the process ends.
  void* handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // dlerror clears its message once read, so it is called a single time and the result kept.
    const char* reason = ::dlerror();
    return missing + " (Debian package libunicorn2): " + (reason != nullptr ? reason : name + " cannot be loaded");
  }
  UnicornLibrary library{};
  std::string absent;
  // The cast takes its type from the field itself, so each field must be declared with the
  // signature of the symbol it is paired with. Only the first absent symbol is remembered for the
  // message.
  auto resolve = [&](auto& entry, const char* symbol) {
    void* address = ::dlsym(handle, symbol);
    if (address == nullptr && absent.empty()) absent = symbol;
    entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(address);
  };
  resolve(library.open, "uc_open");
  resolve(library.close, "uc_close");
  resolve(library.strerror, "uc_strerror");
  resolve(library.memMapPtr, "uc_mem_map_ptr");
  resolve(library.mmioMap, "uc_mmio_map");
  resolve(library.memUnmap, "uc_mem_unmap");
  resolve(library.regRead, "uc_reg_read");
  resolve(library.regWrite, "uc_reg_write");
  resolve(library.hookAdd, "uc_hook_add");
  resolve(library.emuStart, "uc_emu_start");
  resolve(library.emuStop, "uc_emu_stop");
  resolve(library.ctl, "uc_ctl");
  resolve(library.contextAlloc, "uc_context_alloc");
  resolve(library.contextSave, "uc_context_save");
  resolve(library.contextRestore, "uc_context_restore");
  resolve(library.contextFree, "uc_context_free");
  // A table with a null entry is never handed out: one absent symbol fails the whole library.
  if (!absent.empty()) return missing + ": " + name + " has no " + absent;
  return library;
}

}  // namespace

const UnicornLibrary& unicornLibrary() {
  // Runs once, even when several threads arrive together, and a failure is kept too: changing the
  // environment variable afterwards has no effect. The returned reference stays valid because the
  // object is static.
  static const Opened opened = openLibrary();
  if (const auto* reason = std::get_if<std::string>(&opened)) throw UnicornMissing(*reason);
  return std::get<UnicornLibrary>(opened);
}

}  // namespace tvx::sim
