// One Unicorn engine in 32-bit x86 mode, owned, with its calls checked:
// a failing call is an error of the simulator (std::runtime_error naming the
// call and Unicorn's reason), never of the guest. The library is loaded at
// run time (UnicornLibrary): building an engine throws UnicornMissing when
// it cannot be.
#pragma once

#include <unicorn/unicorn.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "sim/cpu/UnicornLibrary.h"

namespace tvx::sim {

class UnicornEngine {
 public:
  UnicornEngine();
  ~UnicornEngine();
  UnicornEngine(const UnicornEngine&) = delete;
  UnicornEngine& operator=(const UnicornEngine&) = delete;

  uc_engine* get() const { return uc_; }

  // Maps `size` bytes of host memory at `host` (which must outlive the
  // engine); the simulator then reads and writes them directly.
  void mapHost(uint64_t address, std::size_t size, uint32_t protection, void* host);
  // Maps a range whose loads and stores call onRead and onWrite with their
  // offset in the range (and `user`).
  void mapMmio(uint64_t address, std::size_t size, uc_cb_mmio_read_t onRead, uc_cb_mmio_write_t onWrite, void* user);
  // Removes the mapping of [address, address + size).
  void unmap(uint64_t address, std::size_t size);

  uint32_t reg(int id) const;
  void setReg(int id, uint32_t value);
  void setIdt(uint32_t base, uint16_t limit);
  // Unicorn's text for `error`.
  const char* errorText(uc_err error) const;

  // Adds a hook over [begin, end] (begin > end: everywhere).
  void hook(int type, void* callback, void* user, uint64_t begin, uint64_t end);
  void hookInstruction(int instruction, void* callback, void* user);

  // Runs from `begin` until the processor reaches `until`, stops, or fails.
  uc_err start(uint64_t begin, uint64_t until);
  // Stops the run (from a hook, or from another thread).
  void stop();

  // Drops the blocks translated over [begin, end) (after its bytes changed,
  // or a hook was added there).
  void dropTranslations(uint64_t begin, uint64_t end);
  // Keeps the processor's registers as they are now (a new engine's), and
  // sets them back to that state later.
  void keepRegisters();
  void restoreRegisters();

 private:
  void check(uc_err error, const char* call) const;

  const UnicornLibrary& library_;
  uc_engine* uc_ = nullptr;
  uc_context* kept_ = nullptr;
};

}  // namespace tvx::sim
