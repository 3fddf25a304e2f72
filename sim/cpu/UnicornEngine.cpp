// Checked Unicorn calls.
#include "sim/cpu/UnicornEngine.h"

#include <stdexcept>

namespace tvx::sim {

// Owns one emulator handle and makes its calls through the function table of the loaded library,
// with check turning a refusal into an exception. start differs: it returns Unicorn's error code,
// so the caller decides what a failed run means. keepRegisters has to come before
// restoreRegisters; both work on one saved context, which lives as long as the engine.
UnicornEngine::UnicornEngine() : library_(unicornLibrary()) {
  check(library_.open(UC_ARCH_X86, UC_MODE_32, &uc_), "uc_open");
}

UnicornEngine::~UnicornEngine() {
  if (kept_ != nullptr) library_.contextFree(kept_);
  if (uc_ != nullptr) library_.close(uc_);
}

void UnicornEngine::check(uc_err error, const char* call) const {
  if (error != UC_ERR_OK)
    throw std::runtime_error(std::string("the CPU emulator refused ") + call + ": " + errorText(error));
}

const char* UnicornEngine::errorText(uc_err error) const {
  return library_.strerror(error);
}

void UnicornEngine::mapHost(uint64_t address, std::size_t size, uint32_t protection, void* host) {
  check(library_.memMapPtr(uc_, address, size, protection, host), "uc_mem_map_ptr");
}

void UnicornEngine::mapMmio(uint64_t address, std::size_t size, uc_cb_mmio_read_t onRead, uc_cb_mmio_write_t onWrite,
                            void* user) {
  check(library_.mmioMap(uc_, address, size, onRead, user, onWrite, user), "uc_mmio_map");
}

void UnicornEngine::unmap(uint64_t address, std::size_t size) {
  check(library_.memUnmap(uc_, address, size), "uc_mem_unmap");
}

void UnicornEngine::setIdt(uint32_t base, uint16_t limit) {
  // Unicorn takes this register as a structure of base and limit, so setReg with its 32-bit value
  // cannot set it.
  uc_x86_mmr idtr{};
  idtr.base = base;
  idtr.limit = limit;
  check(library_.regWrite(uc_, UC_X86_REG_IDTR, &idtr), "uc_reg_write of the IDT register");
}

uint32_t UnicornEngine::reg(int id) const {
  // Starts at zero because a narrower register fills only its own low bytes. The id must not name
  // a register wider than 32 bits.
  uint32_t value = 0;
  check(library_.regRead(uc_, id, &value), "uc_reg_read");
  return value;
}

void UnicornEngine::setReg(int id, uint32_t value) {
  check(library_.regWrite(uc_, id, &value), "uc_reg_write");
}

void UnicornEngine::hook(int type, void* callback, void* user, uint64_t begin, uint64_t end) {
  // The handle is dropped, so a hook stays until the engine is closed.
  uc_hook handle = 0;
  check(library_.hookAdd(uc_, &handle, type, callback, user, begin, end), "uc_hook_add");
}

void UnicornEngine::hookInstruction(int instruction, void* callback, void* user) {
  uc_hook handle = 0;
  // The range from 1 to 0 is inverted, which means everywhere; the instruction goes in as the
  // extra argument this hook type takes.
  check(library_.hookAdd(uc_, &handle, UC_HOOK_INSN, callback, user, 1, 0, instruction), "uc_hook_add");
}

uc_err UnicornEngine::start(uint64_t begin, uint64_t until) {
  // The two zeros set no time limit and no instruction limit.
  return library_.emuStart(uc_, begin, until, 0, 0);
}

void UnicornEngine::stop() {
  library_.emuStop(uc_);
}

void UnicornEngine::dropTranslations(uint64_t begin, uint64_t end) {
  // The 2 is the number of arguments that follow the control code.
  check(library_.ctl(uc_, UC_CTL_WRITE(UC_CTL_TB_REMOVE_CACHE, 2), begin, end), "uc_ctl (drop translated code)");
}

void UnicornEngine::keepRegisters() {
  // Allocated on the first call only; later calls overwrite the same context.
  if (kept_ == nullptr) check(library_.contextAlloc(uc_, &kept_), "uc_context_alloc");
  check(library_.contextSave(uc_, kept_), "uc_context_save");
}

void UnicornEngine::restoreRegisters() {
  if (kept_ == nullptr) throw std::logic_error("restoreRegisters without keepRegisters");
  check(library_.contextRestore(uc_, kept_), "uc_context_restore");
}

}  // namespace tvx::sim
