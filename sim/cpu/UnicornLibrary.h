// Unicorn loaded at run time: the tool links no emulator, so that a command
// that boots the host build does not pay for binding one at start-up. The
// library is opened the first time an emulated processor is built (or
// asked for), and the entry points the engine uses are resolved at once.
#pragma once

#include <unicorn/unicorn.h>

#include <stdexcept>

namespace tvx::sim {

// The emulator library cannot be opened, or lacks an entry point: one line
// naming the library and the reason.
class UnicornMissing : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The entry points of the library, as its header declares them.
struct UnicornLibrary {
  decltype(&::uc_open) open;
  decltype(&::uc_close) close;
  decltype(&::uc_strerror) strerror;
  decltype(&::uc_mem_map_ptr) memMapPtr;
  decltype(&::uc_mmio_map) mmioMap;
  decltype(&::uc_mem_unmap) memUnmap;
  decltype(&::uc_reg_read) regRead;
  decltype(&::uc_reg_write) regWrite;
  decltype(&::uc_hook_add) hookAdd;
  decltype(&::uc_emu_start) emuStart;
  decltype(&::uc_emu_stop) emuStop;
  decltype(&::uc_ctl) ctl;
  decltype(&::uc_context_alloc) contextAlloc;
  decltype(&::uc_context_save) contextSave;
  decltype(&::uc_context_restore) contextRestore;
  decltype(&::uc_context_free) contextFree;
};

// The library named by $TVX_UNICORN_LIBRARY, or Debian's libunicorn of the
// header's major version, opened once per process; UnicornMissing when it
// cannot be had (and again on every later call).
const UnicornLibrary& unicornLibrary();

}  // namespace tvx::sim
