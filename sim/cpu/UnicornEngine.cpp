// Checked Unicorn calls.
#include "sim/cpu/UnicornEngine.h"

#include <stdexcept>

namespace tvx::sim {

UnicornEngine::UnicornEngine() {
  check(uc_open(UC_ARCH_X86, UC_MODE_32, &uc_), "uc_open");
}

UnicornEngine::~UnicornEngine() {
  if (uc_ != nullptr) uc_close(uc_);
}

void UnicornEngine::check(uc_err error, const char* call) const {
  if (error != UC_ERR_OK)
    throw std::runtime_error(std::string("the CPU emulator refused ") + call + ": " + uc_strerror(error));
}

void UnicornEngine::mapHost(uint64_t address, std::size_t size, uint32_t protection, void* host) {
  check(uc_mem_map_ptr(uc_, address, size, protection, host), "uc_mem_map_ptr");
}

void UnicornEngine::mapMmio(uint64_t address, std::size_t size, uc_cb_mmio_read_t onRead, uc_cb_mmio_write_t onWrite,
                            void* user) {
  check(uc_mmio_map(uc_, address, size, onRead, user, onWrite, user), "uc_mmio_map");
}

uint32_t UnicornEngine::reg(int id) const {
  uint32_t value = 0;
  check(uc_reg_read(uc_, id, &value), "uc_reg_read");
  return value;
}

void UnicornEngine::setReg(int id, uint32_t value) {
  check(uc_reg_write(uc_, id, &value), "uc_reg_write");
}

void UnicornEngine::hook(int type, void* callback, void* user, uint64_t begin, uint64_t end) {
  uc_hook handle = 0;
  check(uc_hook_add(uc_, &handle, type, callback, user, begin, end), "uc_hook_add");
}

void UnicornEngine::hookInstruction(int instruction, void* callback, void* user) {
  uc_hook handle = 0;
  check(uc_hook_add(uc_, &handle, UC_HOOK_INSN, callback, user, 1, 0, instruction), "uc_hook_add");
}

uc_err UnicornEngine::start(uint64_t begin, uint64_t until) {
  return uc_emu_start(uc_, begin, until, 0, 0);
}

void UnicornEngine::stop() {
  uc_emu_stop(uc_);
}

}  // namespace tvx::sim
