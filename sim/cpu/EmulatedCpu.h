// The emulated IA32 processor of a simulated server: the image mapped in
// place in flash, RAM, the machine's buses behind port instructions and
// memory-mapped ranges, stub slots through which guest calls reach the
// simulator, and the faults that end a boot.
//
// Hardware goes to the very Machine the host build uses (same devices,
// counts, observers and limits): port instructions through instruction
// hooks, memory-mapped ranges (the whole MMIO hole, the legacy first
// megabyte with VGA memory, and the flash around the image) through
// uc_mmio_map. No memory hook runs on the
// hot path; the precise-fault mode adds them (and code hooks at port
// instructions) for a replay that pins down the EIP of a faulting load or
// store, and for traced boots. The engine comes from the thread's kept one
// when it holds the same image (CpuEngine).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sim/cpu/CpuEngine.h"
#include "sim/cpu/Ia32Image.h"
#include "sim/cpu/UnicornEngine.h"
#include "sim/machine/BootEnded.h"
#include "sim/machine/Machine.h"

namespace tvx::sim {

class EmulatedCpu;
class Watchdog;

// A read or write of guest memory by the simulator that cannot be done:
// the address is not RAM, the image or the platform area.
class GuestMemoryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A guest call that reached a stub slot: the arguments as cdecl passes
// them on IA32, one 4-byte stack slot each (8 bytes for a 64-bit value).
class StubCall {
 public:
  StubCall(EmulatedCpu& cpu, uint32_t stackPointer) : cpu_(cpu), stackPointer_(stackPointer) {}
  uint32_t arg(unsigned slot) const;
  // A 64-bit argument in slots `slot` (low half) and `slot + 1`.
  uint64_t arg64(unsigned slot) const;
  // The address the call returns to.
  uint32_t returnAddress() const;
  // The guest's stack pointer at the call (it points at the return address).
  uint32_t stackPointer() const { return stackPointer_; }
  EmulatedCpu& cpu() const { return cpu_; }

 private:
  EmulatedCpu& cpu_;
  uint32_t stackPointer_;  // at the return address
};

struct CpuOptions {
  // Memory hooks (and code hooks at port instructions) that keep EIP exact
  // at every load, store and port access (slow): for the replay of a boot
  // whose fault was found without them, and for traced boots.
  bool preciseFaults = false;
  // A code hook over the image that counts every instruction (slow).
  bool countInstructions = false;
  // Host time an outermost call may run: a guest that loops without bus
  // accesses meets neither the virtual-time limit nor the access budget.
  std::chrono::milliseconds hostTimeLimit{60000};
};

class EmulatedCpu {
 public:
  // What a stub returns, in EDX:EAX.
  using Handler = std::function<uint64_t(const StubCall&)>;

  // Maps the image at guest::kImageBase with its relocations applied, the
  // platform area, and the machine's ranges; nothing runs yet. The thread's
  // engine of the last processor of the same image and options is reused,
  // set back to a new one's state (its translated code kept).
  EmulatedCpu(Machine& machine, const Ia32Image& image, CpuOptions options = {});
  // Keeps the engine for the thread's next processor.
  ~EmulatedCpu();
  EmulatedCpu(const EmulatedCpu&) = delete;
  EmulatedCpu& operator=(const EmulatedCpu&) = delete;

  const Ia32Image& image() const { return image_; }
  Machine& machine() { return machine_; }
  // The guest address of an image-relative address.
  uint32_t imageAddress(uint32_t relative) const;

  // Maps RAM (readable, writable, not executable), zero-filled.
  void mapRam(uint32_t base, uint32_t size, std::string name);
  bool isRamMapped(uint32_t base) const;
  // True when [address, address + size) is RAM, the image or the platform
  // area: memory the simulator may read and write without a bus access.
  bool isMemory(uint64_t address, uint64_t size) const;
  // Copies between the simulator and guest memory; GuestMemoryError when
  // the range is not isMemory().
  void read(uint32_t address, void* out, std::size_t size) const;
  void write(uint32_t address, const void* in, std::size_t size);
  uint32_t read32(uint32_t address) const;
  void write32(uint32_t address, uint32_t value);

  // A new stub slot in the platform area: a guest call to the returned
  // address runs `handler`, then returns to the caller.
  uint32_t addStub(std::string name, Handler handler);
  // Places constant data in the platform area (read-only to the guest).
  uint32_t addPlatformData(const void* bytes, std::size_t size);
  // Runs `handler` in place of the image's function `name` (what the
  // simulated board supplies differently from real hardware); false when
  // the image has no such function.
  bool replaceFunction(std::string_view name, Handler handler);

  // The stack pointer of the next outermost call.
  void setStackTop(uint32_t top) { stackTop_ = top; }
  void setIdt(uint32_t base, uint16_t limit);

  // Calls the guest function at `function` with cdecl arguments and returns
  // EDX:EAX. From inside a stub it runs nested, below the caller's stack.
  // Whatever ends the boot (a fault, a device's BootEnded) is thrown.
  uint64_t call(uint32_t function, std::initializer_list<uint32_t> arguments);

  // "EIP 0xFFE01234 (EnumerateTarvex+0x5A)".
  std::string where(uint32_t eip) const;
  // The guest's EIP now (inside a memory-mapped access: the start of the
  // instruction block, unless preciseFaults).
  uint32_t eip() const;
  // The image's callers of the code running now, innermost first, as far as
  // a scan of the stack for return addresses behind call instructions finds
  // them (at most `limit`). A diagnostic: a stale word on the stack can
  // look like a return address.
  std::vector<uint32_t> probableCallers(std::size_t limit) const;
  // True when the last fault was a load or store found without the memory
  // hooks, so that its EIP is the start of its block, not the instruction.
  bool faultIsImprecise() const { return imprecise_; }

  // Instructions executed in the image, by image-relative address; empty
  // unless countInstructions.
  const std::vector<uint64_t>& instructionCounts() const { return counts_; }
  // The guest's loads and stores of RAM so far.
  uint64_t ramAccesses() const { return engine_->ramAccesses(); }
  // True when this processor reuses an engine that ran before.
  bool reusedEngine() const { return reused_; }

 private:
  struct Stub {
    std::string name;
    Handler handler;
  };

  friend struct CpuHooks;

  EmulatedCpu(Machine& machine, const Ia32Image& image, CpuOptions options, const std::vector<uint8_t>& layout);
  // The image as it lies in the guest; ImageError when it does not fit.
  static std::vector<uint8_t> laidOut(const Ia32Image& image);
  // The user data of every hook: the engine's cell holding this processor.
  void* cell() const { return const_cast<EmulatedCpu**>(engine_->cpuCell()); }

  void mapMemory(uint32_t base, uint32_t size, uint32_t protection, std::string name);
  // Stub slots of ud2 and zeroed data pages, as in a new platform area.
  void clearPlatformArea();
  // The host bytes behind [address, address + size), or null.
  uint8_t* hostBytes(uint64_t address, uint64_t size) const;
  void mapBus();
  void addHooks();
  void watchMsrInstructions();
  void watchPortInstructions();
  void dispatch(uint32_t address);
  // Runs a callback of the emulator: whatever it throws is kept for call()
  // to rethrow, and the emulation stops.
  template <typename Step>
  void guarded(Step&& step);
  void fail(BootOutcome outcome, const std::string& reason);
  uint64_t busRead(uint64_t address, unsigned size);
  void busWrite(uint64_t address, unsigned size, uint64_t value);
  uint32_t portRead(uint32_t port, int size);
  void portWrite(uint32_t port, int size, uint32_t value);
  // Why a call stopped short of its return: outOfTime when the watchdog
  // stopped it.
  [[noreturn]] void throwStopped(uc_err error, bool outOfTime);

  Machine& machine_;
  const Ia32Image& image_;
  CpuOptions options_;
  // The engine with its memory and callback data; the callbacks reach this
  // processor through it.
  std::unique_ptr<CpuEngine> engine_;
  UnicornEngine& unicorn_;
  bool reused_ = false;
  std::unordered_map<uint32_t, Stub> stubs_;
  uint32_t nextStub_ = 0;
  uint32_t nextData_ = 0;
  uint32_t exitAddress_ = 0;
  uint32_t stackTop_ = 0;
  unsigned depth_ = 0;
  // The watchdog of the outermost call running now, if any.
  const Watchdog* watchdog_ = nullptr;
  bool stopping_ = false;
  bool imprecise_ = false;
  std::exception_ptr pending_;
  std::vector<uint64_t> counts_;
};

}  // namespace tvx::sim
