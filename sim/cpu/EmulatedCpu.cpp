// The emulated processor: memory map, calls into the guest, stub dispatch
// and the faults that end a boot.
#include "sim/cpu/EmulatedCpu.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "sim/cpu/GuestLayout.h"
#include "sim/cpu/Watchdog.h"
#include "sim/machine/BootEnded.h"

namespace tvx::sim {

namespace {

constexpr uint32_t kStubSlotSize = 16;
constexpr uint32_t kStubAreaSize = 0x4000;
constexpr uint8_t kUd2[] = {0x0F, 0x0B};
// Room left below the caller's frame for a nested call.
constexpr uint32_t kNestedGap = 64;
constexpr uint8_t kHlt = 0xF4;

std::string hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%08llX", static_cast<unsigned long long>(value));
  return text;
}

std::string exceptionName(uint32_t vector) {
  switch (vector) {
    case 0:
      return "division fault (#DE)";
    case 1:
      return "debug exception (#DB)";
    case 4:
      return "overflow (#OF)";
    case 5:
      return "bound range exceeded (#BR)";
    case 6:
      return "invalid opcode (#UD)";
    case 8:
      return "double fault (#DF)";
    case 10:
      return "invalid TSS (#TS)";
    case 11:
      return "segment not present (#NP)";
    case 12:
      return "stack fault (#SS)";
    case 13:
      return "general protection fault (#GP)";
    case 14:
      return "page fault (#PF)";
    case 16:
      return "floating-point error (#MF)";
    case 17:
      return "alignment check (#AC)";
    default:
      return "interrupt " + hex(vector);
  }
}

template <typename Value>
Value loadUnaligned(const uint8_t* at) {
  Value value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

template <typename Value>
void storeUnaligned(uint8_t* at, Value value) {
  std::memcpy(at, &value, sizeof value);
}

std::string accessName(uc_mem_type type) {
  switch (type) {
    case UC_MEM_READ_UNMAPPED:
    case UC_MEM_READ_PROT:
      return "read";
    case UC_MEM_WRITE_UNMAPPED:
    case UC_MEM_WRITE_PROT:
      return "write";
    default:
      return "instruction fetch";
  }
}

}  // namespace

// The C callbacks Unicorn calls; each forwards to the processor that uses
// the engine now, whose cell (CpuEngine::cpuCell) is the user data.
struct CpuHooks {
  static EmulatedCpu* cpuOf(void* user) { return *static_cast<EmulatedCpu* const*>(user); }

  static void code(uc_engine*, uint64_t address, uint32_t, void* user) {
    cpuOf(user)->dispatch(static_cast<uint32_t>(address));
  }

  static void count(uc_engine*, uint64_t address, uint32_t, void* user) {
    EmulatedCpu* cpu = cpuOf(user);
    ++cpu->counts_[static_cast<uint32_t>(address) - guest::kImageBase];
  }

  static void msr(uc_engine*, uint64_t address, uint32_t, void* user) {
    EmulatedCpu* cpu = cpuOf(user);
    uint8_t opcode[2] = {};
    cpu->read(static_cast<uint32_t>(address), opcode, sizeof opcode);
    if (opcode[0] != 0x0F || (opcode[1] != 0x30 && opcode[1] != 0x32)) return;
    const bool write = opcode[1] == 0x30;
    cpu->fail(BootOutcome::Fault, std::string(write ? "MSR write (wrmsr)" : "MSR read (rdmsr)") + " of MSR " +
                                      hex(cpu->unicorn_.reg(UC_X86_REG_ECX)) + " at " +
                                      cpu->where(static_cast<uint32_t>(address)) +
                                      ": the emulator cannot hook MSR accesses, and the module needs none");
  }

  static bool unmapped(uc_engine*, uc_mem_type type, uint64_t address, int size, int64_t, void* user) {
    EmulatedCpu* cpu = cpuOf(user);
    const bool fetch = type == UC_MEM_FETCH_UNMAPPED;
    // A fetch fault's EIP is the target itself; a load or store's is exact
    // only with the memory hooks of the precise mode.
    cpu->imprecise_ = !fetch && !cpu->options_.preciseFaults;
    const uint32_t eip = fetch ? static_cast<uint32_t>(address) : cpu->eip();
    cpu->fail(BootOutcome::Fault, "unmapped memory " + accessName(type) + " of " + std::to_string(size) + " bytes at " +
                                      hex(address) + ", " + cpu->where(eip));
    return false;
  }

  static bool protection(uc_engine*, uc_mem_type type, uint64_t address, int size, int64_t, void* user) {
    EmulatedCpu* cpu = cpuOf(user);
    const bool fetch = type == UC_MEM_FETCH_PROT;
    cpu->imprecise_ = !fetch && !cpu->options_.preciseFaults;
    const uint32_t eip = fetch ? static_cast<uint32_t>(address) : cpu->eip();
    std::string target;
    const uint64_t relative = address - guest::kImageBase;
    if (address >= guest::kImageBase && relative < cpu->image_.pe.imageSize()) {
      const PeSection* section = cpu->image_.pe.sectionAt(static_cast<uint32_t>(relative));
      target = "into the image at " + hex(address) + " (" +
               (section != nullptr ? "section " + section->name : std::string("the image headers")) + ")";
    } else if (address >= guest::kPlatformBase && address - guest::kPlatformBase < guest::kPlatformSize) {
      target = "into the PEI core's read-only area at " + hex(address);
    } else {
      target = "at " + hex(address) + ", which is not executable";
    }
    cpu->fail(BootOutcome::Fault,
              (fetch ? "instruction fetch " : accessName(type) + " of " + std::to_string(size) + " bytes ") + target +
                  ", " + cpu->where(eip));
    return false;
  }

  static void interrupt(uc_engine*, uint32_t vector, void* user) {
    EmulatedCpu* cpu = cpuOf(user);
    const uint32_t eip = cpu->eip();
    if (vector == 3) {
      // A trap: EIP is already past the one-byte int3.
      cpu->fail(BootOutcome::Breakpoint, "the processor executed int3 at " + cpu->where(eip - 1));
    } else if (vector == 0) {
      cpu->fail(BootOutcome::Fault, exceptionName(vector) + " at " + cpu->where(eip));
    } else {
      // An int n instruction traps past itself; an exception stops on the
      // instruction that raised it.
      bool software = false;
      if (cpu->isMemory(eip - 2, 2)) {
        uint8_t instruction[2] = {};
        cpu->read(eip - 2, instruction, sizeof instruction);
        software = instruction[0] == 0xCD && instruction[1] == vector;
      }
      cpu->fail(BootOutcome::Fault, (software ? "int " + hex(vector) : exceptionName(vector)) + " at " +
                                        cpu->where(software ? eip - 2 : eip) +
                                        " with no handler (the IDT is empty): a triple-fault-like stop");
    }
  }

  static bool invalid(uc_engine*, void* user) {
    EmulatedCpu* cpu = cpuOf(user);
    cpu->fail(BootOutcome::Fault, "invalid instruction at " + cpu->where(cpu->eip()));
    return false;
  }

  static void memoryTrace(uc_engine*, uc_mem_type, uint64_t, int, int64_t, void*) {}

  // A code hook of its own makes the emulator store EIP before the
  // instruction runs: for port instructions, which memory hooks leave alone.
  static void syncEip(uc_engine*, uint64_t, uint32_t, void*) {}

  // Guest RAM traffic is most of an emulated boot's accesses: copies of a
  // constant size compile to one load or store each, where a copy of a
  // variable size is a library call.
  static uint64_t ramRead(uc_engine*, uint64_t offset, unsigned size, void* user) {
    const RamRange* range = static_cast<const RamRange*>(user);
    ++*range->accesses;
    const uint8_t* at = range->bytes + offset;
    switch (size) {
      case 4:
        return loadUnaligned<uint32_t>(at);
      case 1:
        return *at;
      case 2:
        return loadUnaligned<uint16_t>(at);
      default:
        return loadUnaligned<uint64_t>(at);
    }
  }

  static void ramWrite(uc_engine*, uint64_t offset, unsigned size, uint64_t value, void* user) {
    const RamRange* range = static_cast<const RamRange*>(user);
    ++*range->accesses;
    uint8_t* at = range->bytes + offset;
    switch (size) {
      case 4:
        storeUnaligned(at, static_cast<uint32_t>(value));
        break;
      case 1:
        *at = static_cast<uint8_t>(value);
        break;
      case 2:
        storeUnaligned(at, static_cast<uint16_t>(value));
        break;
      default:
        storeUnaligned(at, value);
        break;
    }
  }

  static uint64_t mmioRead(uc_engine*, uint64_t offset, unsigned size, void* user) {
    const BusRange* range = static_cast<const BusRange*>(user);
    return (*range->cpu)->busRead(range->base + offset, size);
  }

  static void mmioWrite(uc_engine*, uint64_t offset, unsigned size, uint64_t value, void* user) {
    const BusRange* range = static_cast<const BusRange*>(user);
    (*range->cpu)->busWrite(range->base + offset, size, value);
  }

  static uint32_t in(uc_engine*, uint32_t port, int size, void* user) { return cpuOf(user)->portRead(port, size); }

  static void out(uc_engine*, uint32_t port, int size, uint32_t value, void* user) {
    cpuOf(user)->portWrite(port, size, value);
  }
};

uint32_t StubCall::arg(unsigned slot) const {
  return cpu_.read32(stackPointer_ + 4 + 4 * slot);
}

uint64_t StubCall::arg64(unsigned slot) const {
  return uint64_t{arg(slot)} | uint64_t{arg(slot + 1)} << 32;
}

uint32_t StubCall::returnAddress() const {
  return cpu_.read32(stackPointer_);
}

EmulatedCpu::EmulatedCpu(Machine& machine, const Ia32Image& image, CpuOptions options)
    : EmulatedCpu(machine, image, options, laidOut(image)) {}

std::vector<uint8_t> EmulatedCpu::laidOut(const Ia32Image& image) {
  std::vector<uint8_t> layout = image.pe.layout(guest::kImageBase);
  if (layout.size() > guest::kImageSlotSize) {
    throw ImageError(image.path + ": the image does not fit its flash slot of " +
                     std::to_string(guest::kImageSlotSize) + " bytes");
  }
  return layout;
}

EmulatedCpu::EmulatedCpu(Machine& machine, const Ia32Image& image, CpuOptions options,
                         const std::vector<uint8_t>& layout)
    : machine_(machine),
      image_(image),
      options_(options),
      engine_(CpuEngine::take(layout, {options.preciseFaults, options.countInstructions})),
      unicorn_(engine_->unicorn()) {
  engine_->attach(this);
  reused_ = !engine_->isNew();
  if (!reused_) {
    // Code is written before anything runs: nothing translated goes stale.
    mapMemory(guest::kImageBase, static_cast<uint32_t>(layout.size()), UC_PROT_READ | UC_PROT_EXEC, "image");
    std::copy(layout.begin(), layout.end(), engine_->memory().back().pages->data());
    mapMemory(guest::kPlatformBase, guest::kPlatformSize, UC_PROT_READ | UC_PROT_EXEC, "platform");
  }
  clearPlatformArea();
  exitAddress_ = guest::kPlatformBase;
  nextStub_ = kStubSlotSize;
  nextData_ = kStubAreaSize;

  if (options_.countInstructions) counts_.assign(layout.size(), 0);
  if (!reused_) {
    mapBus();
    addHooks();
    engine_->mapped();
  }
}

EmulatedCpu::~EmulatedCpu() {
  CpuEngine::keep(std::move(engine_));
}

void EmulatedCpu::clearPlatformArea() {
  // Stub slots hold ud2, which never runs: the hook returns before it. Data
  // goes on the pages after them, which hold no code; a guest that jumped
  // there on an engine used before must not meet what it translated then.
  uint8_t* area = hostBytes(guest::kPlatformBase, guest::kPlatformSize);
  std::memset(area, 0, guest::kPlatformSize);
  for (std::size_t at = 0; at < kStubAreaSize; at += sizeof kUd2)
    std::copy(std::begin(kUd2), std::end(kUd2), area + at);
  if (engine_->ran())
    unicorn_.dropTranslations(guest::kPlatformBase + kStubAreaSize, guest::kPlatformBase + guest::kPlatformSize);
}

uint32_t EmulatedCpu::imageAddress(uint32_t relative) const {
  return guest::kImageBase + relative;
}

void EmulatedCpu::mapBus() {
  // Each range passes its base with the processor's cell, so that a
  // callback's offset becomes a physical address.
  static_assert(guest::kImageBase > guest::kFlashBase, "the image lies inside the flash");
  struct Range {
    uint64_t base;
    uint64_t size;
  };
  const uint64_t imageEnd = guest::kImageBase + engine_->memory().front().size;
  const Range ranges[] = {
      {guest::kBusBelowRamBase, guest::kBusBelowRamSize},
      {guest::kBusAboveRamBase, guest::kBusAboveRamSize},
      {guest::kFlashBase, guest::kImageBase - guest::kFlashBase},
      {imageEnd, guest::kFlashBase + guest::kFlashSize - imageEnd},
  };
  for (const Range& range : ranges) {
    unicorn_.mapMmio(range.base, range.size, &CpuHooks::mmioRead, &CpuHooks::mmioWrite,
                     engine_->addBusRange(range.base));
  }
}

void EmulatedCpu::addHooks() {
  unicorn_.hook(UC_HOOK_CODE, reinterpret_cast<void*>(&CpuHooks::code), cell(), guest::kPlatformBase,
                guest::kPlatformBase + kStubAreaSize - 1);
  unicorn_.hook(UC_HOOK_MEM_UNMAPPED, reinterpret_cast<void*>(&CpuHooks::unmapped), cell(), 1, 0);
  unicorn_.hook(UC_HOOK_MEM_PROT, reinterpret_cast<void*>(&CpuHooks::protection), cell(), 1, 0);
  unicorn_.hook(UC_HOOK_INTR, reinterpret_cast<void*>(&CpuHooks::interrupt), cell(), 1, 0);
  unicorn_.hook(UC_HOOK_INSN_INVALID, reinterpret_cast<void*>(&CpuHooks::invalid), cell(), 1, 0);
  unicorn_.hookInstruction(UC_X86_INS_IN, reinterpret_cast<void*>(&CpuHooks::in), cell());
  unicorn_.hookInstruction(UC_X86_INS_OUT, reinterpret_cast<void*>(&CpuHooks::out), cell());
  if (options_.preciseFaults) {
    // With any memory hook present the emulator keeps EIP current at every
    // load and store; the range is one byte nothing uses.
    unicorn_.hook(UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(&CpuHooks::memoryTrace), cell(), 0, 0);
    watchPortInstructions();
  }
  if (options_.countInstructions) {
    unicorn_.hook(UC_HOOK_CODE, reinterpret_cast<void*>(&CpuHooks::count), cell(), guest::kImageBase,
                  guest::kImageBase + counts_.size() - 1);
  }
  watchMsrInstructions();
}

void EmulatedCpu::watchPortInstructions() {
  // in and out (E4-E7, EC-EF; 66 before them for a word) wherever those
  // bytes occur in the code: a hook where no instruction starts costs
  // translation time only.
  for (const PeSection& section : image_.pe.sections()) {
    if (!section.executable()) continue;
    const uint8_t* code = hostBytes(imageAddress(section.address), section.extent());
    for (std::size_t i = 0; i < section.extent(); ++i) {
      if ((code[i] & 0xF4) != 0xE4) continue;
      const bool word = i > 0 && code[i - 1] == 0x66;
      const uint32_t at = imageAddress(section.address + static_cast<uint32_t>(i));
      unicorn_.hook(UC_HOOK_CODE, reinterpret_cast<void*>(&CpuHooks::syncEip), cell(), word ? at - 1 : at, at);
    }
  }
}

void EmulatedCpu::watchMsrInstructions() {
  // rdmsr (0F 32) and wrmsr (0F 30) cannot be hooked as instructions: a
  // code hook sits on every place in the code where those bytes occur, and
  // checks, when an instruction starts there, that it is one.
  for (const PeSection& section : image_.pe.sections()) {
    if (!section.executable()) continue;
    const uint8_t* code = hostBytes(imageAddress(section.address), section.extent());
    for (std::size_t i = 0; i + 1 < section.extent(); ++i) {
      if (code[i] != 0x0F || (code[i + 1] != 0x30 && code[i + 1] != 0x32)) continue;
      const uint32_t at = imageAddress(section.address + static_cast<uint32_t>(i));
      unicorn_.hook(UC_HOOK_CODE, reinterpret_cast<void*>(&CpuHooks::msr), cell(), at, at);
    }
  }
}

void EmulatedCpu::mapMemory(uint32_t base, uint32_t size, uint32_t protection, std::string name) {
  const uint32_t pagesSize = (size + guest::kPageSize - 1) & ~(guest::kPageSize - 1);
  auto pages = std::make_unique<HostPages>(pagesSize);
  unicorn_.mapHost(base, pagesSize, protection, pages->data());
  engine_->memory().push_back({base, pagesSize, std::move(name), std::move(pages), false});
}

void EmulatedCpu::mapRam(uint32_t base, uint32_t size, std::string name) {
  // RAM is a memory-mapped range backed by host pages rather than emulator
  // RAM: the emulator takes a slow path on every store to its own RAM
  // (~100 ns, it looks for translated code to invalidate), while a mapped
  // range costs some 25 ns per load and store. Guest stack traffic is about
  // half stores, so this halves an emulated boot. Nothing runs from RAM.
  engine_->mapRam(base, size, std::move(name), &CpuHooks::ramRead, &CpuHooks::ramWrite);
}

uint8_t* EmulatedCpu::hostBytes(uint64_t address, uint64_t size) const {
  for (const GuestRegion& region : engine_->memory()) {
    if (address >= region.base && address - region.base <= region.size &&
        size <= region.size - (address - region.base)) {
      return region.pages->data() + (address - region.base);
    }
  }
  return nullptr;
}

bool EmulatedCpu::isRamMapped(uint32_t base) const {
  const std::vector<GuestRegion>& memory = engine_->memory();
  return std::any_of(memory.begin(), memory.end(), [&](const GuestRegion& region) { return region.base == base; });
}

bool EmulatedCpu::isMemory(uint64_t address, uint64_t size) const {
  return hostBytes(address, size) != nullptr;
}

void EmulatedCpu::read(uint32_t address, void* out, std::size_t size) const {
  const uint8_t* bytes = hostBytes(address, size);
  if (bytes == nullptr) {
    throw GuestMemoryError(std::to_string(size) + " bytes at " + hex(address) + " are not in memory");
  }
  std::memcpy(out, bytes, size);
}

void EmulatedCpu::write(uint32_t address, const void* in, std::size_t size) {
  uint8_t* bytes = hostBytes(address, size);
  if (bytes == nullptr) {
    throw GuestMemoryError(std::to_string(size) + " bytes at " + hex(address) + " are not in memory");
  }
  std::memcpy(bytes, in, size);
}

uint32_t EmulatedCpu::read32(uint32_t address) const {
  uint8_t bytes[4];
  read(address, bytes, sizeof bytes);
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}

void EmulatedCpu::write32(uint32_t address, uint32_t value) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  write(address, bytes, sizeof bytes);
}

uint32_t EmulatedCpu::addStub(std::string name, Handler handler) {
  if (nextStub_ + kStubSlotSize > kStubAreaSize) throw std::logic_error("the platform area has no stub slot left");
  const uint32_t address = guest::kPlatformBase + nextStub_;
  nextStub_ += kStubSlotSize;
  stubs_[address] = {std::move(name), std::move(handler)};
  return address;
}

uint32_t EmulatedCpu::addPlatformData(const void* bytes, std::size_t size) {
  const uint32_t at = (nextData_ + 7) & ~uint32_t{7};
  if (at + size > guest::kPlatformSize) throw std::logic_error("the platform area is full");
  std::memcpy(hostBytes(guest::kPlatformBase + at, size), bytes, size);
  nextData_ = at + static_cast<uint32_t>(size);
  return guest::kPlatformBase + at;
}

bool EmulatedCpu::replaceFunction(std::string_view name, Handler handler) {
  const std::optional<uint32_t> relative = image_.symbols.find(name);
  if (!relative) return false;
  const uint32_t address = imageAddress(*relative);
  stubs_[address] = {std::string(name), std::move(handler)};
  // A reused engine keeps the hooks of earlier processors (a hooked address
  // that has no stub now does nothing); a hook added where code may have
  // been translated without it needs the blocks over it translated again.
  if (engine_->hookFunction(address)) {
    unicorn_.hook(UC_HOOK_CODE, reinterpret_cast<void*>(&CpuHooks::code), cell(), address, address);
    if (engine_->ran()) unicorn_.dropTranslations(address, address + 1);
  }
  return true;
}

void EmulatedCpu::setIdt(uint32_t base, uint16_t limit) {
  unicorn_.setIdt(base, limit);
}

template <typename Step>
void EmulatedCpu::guarded(Step&& step) {
  if (stopping_) return;
  try {
    step();
  } catch (...) {
    pending_ = std::current_exception();
    stopping_ = true;
    unicorn_.stop();
  }
}

void EmulatedCpu::fail(BootOutcome outcome, const std::string& reason) {
  guarded([&] { throw BootEnded(outcome, reason); });
}

void EmulatedCpu::dispatch(uint32_t address) {
  const auto found = stubs_.find(address);
  if (found == stubs_.end()) return;
  const Stub& stub = found->second;
  guarded([&] {
    const uint32_t esp = unicorn_.reg(UC_X86_REG_ESP);
    const StubCall call(*this, esp);
    const uint32_t returnTo = call.returnAddress();
    uint64_t result = 0;
    try {
      result = stub.handler(call);
    } catch (const GuestMemoryError& error) {
      throw BootEnded(BootOutcome::Fault, stub.name + ": " + error.what() + ", called from " + where(returnTo));
    }
    unicorn_.setReg(UC_X86_REG_EAX, static_cast<uint32_t>(result));
    unicorn_.setReg(UC_X86_REG_EDX, static_cast<uint32_t>(result >> 32));
    // The return of the stub itself: cdecl leaves the arguments to the caller.
    unicorn_.setReg(UC_X86_REG_ESP, esp + 4);
    unicorn_.setReg(UC_X86_REG_EIP, returnTo);
  });
}

uint64_t EmulatedCpu::busRead(uint64_t address, unsigned size) {
  uint64_t value = ~uint64_t{0};
  guarded([&] { value = machine_.memRead(address, size); });
  return value;
}

void EmulatedCpu::busWrite(uint64_t address, unsigned size, uint64_t value) {
  guarded([&] { machine_.memWrite(address, size, value); });
}

uint32_t EmulatedCpu::portRead(uint32_t port, int size) {
  uint32_t value = ~uint32_t{0};
  guarded([&] { value = machine_.ioRead(static_cast<uint16_t>(port), static_cast<unsigned>(size)); });
  return value;
}

void EmulatedCpu::portWrite(uint32_t port, int size, uint32_t value) {
  guarded([&] { machine_.ioWrite(static_cast<uint16_t>(port), static_cast<unsigned>(size), value); });
}

uint64_t EmulatedCpu::call(uint32_t function, std::initializer_list<uint32_t> arguments) {
  static constexpr int kSaved[] = {UC_X86_REG_EAX, UC_X86_REG_EBX, UC_X86_REG_ECX, UC_X86_REG_EDX,   UC_X86_REG_ESI,
                                   UC_X86_REG_EDI, UC_X86_REG_EBP, UC_X86_REG_ESP, UC_X86_REG_EFLAGS};
  uint32_t saved[std::size(kSaved)] = {};
  const bool nested = depth_ > 0;
  if (nested) {
    for (std::size_t i = 0; i < std::size(kSaved); ++i) saved[i] = unicorn_.reg(kSaved[i]);
  } else {
    stopping_ = false;
    imprecise_ = false;
  }

  uint32_t esp = nested ? (unicorn_.reg(UC_X86_REG_ESP) - kNestedGap) & ~uint32_t{15} : stackTop_;
  esp -= 4 * static_cast<uint32_t>(arguments.size());
  uint32_t slot = esp;
  for (uint32_t argument : arguments) {
    write32(slot, argument);
    slot += 4;
  }
  esp -= 4;
  write32(esp, exitAddress_);
  unicorn_.setReg(UC_X86_REG_ESP, esp);

  // The outermost call runs against the host-time limit; nested calls run
  // within it (the watchdog stops whichever runs when the time is up).
  std::optional<Watchdog> watchdog;
  if (!nested) {
    watchdog.emplace(unicorn_, options_.hostTimeLimit);
    watchdog_ = &*watchdog;
  }
  ++depth_;
  engine_->running();
  const uc_err error = unicorn_.start(function, exitAddress_);
  --depth_;
  const bool outOfTime = watchdog_ != nullptr && watchdog_->fired();
  if (watchdog) {
    watchdog_ = nullptr;
    watchdog.reset();
  }
  if (pending_) {
    std::exception_ptr pending = pending_;
    pending_ = nullptr;
    std::rethrow_exception(pending);
  }
  if (error != UC_ERR_OK || unicorn_.reg(UC_X86_REG_EIP) != exitAddress_) throwStopped(error, outOfTime);

  const uint64_t result = uint64_t{unicorn_.reg(UC_X86_REG_EAX)} | uint64_t{unicorn_.reg(UC_X86_REG_EDX)} << 32;
  if (nested) {
    for (std::size_t i = 0; i < std::size(kSaved); ++i) unicorn_.setReg(kSaved[i], saved[i]);
  }
  return result;
}

void EmulatedCpu::throwStopped(uc_err error, bool outOfTime) {
  const uint32_t eip = unicorn_.reg(UC_X86_REG_EIP);
  if (outOfTime && error == UC_ERR_OK) {
    const auto seconds = std::chrono::duration_cast<std::chrono::duration<double>>(options_.hostTimeLimit).count();
    char limit[32];
    std::snprintf(limit, sizeof limit, "%g", seconds);
    throw BootEnded(BootOutcome::Hang, std::string("the emulated processor ran ") + limit +
                                           " s of host time without returning, now at " + where(eip));
  }
  if (error != UC_ERR_OK) {
    throw BootEnded(BootOutcome::Fault,
                    std::string("the processor stopped: ") + unicorn_.errorText(error) + ", " + where(eip));
  }
  uint8_t previous = 0;
  if (isMemory(eip - 1, 1)) read(eip - 1, &previous, 1);
  if (previous == kHlt) {
    throw BootEnded(BootOutcome::Fault, "the processor halted (hlt) at " + where(eip - 1) +
                                            " with interrupts off: a triple-fault-like stop");
  }
  throw BootEnded(BootOutcome::Fault, "the processor stopped at " + where(eip));
}

std::vector<uint32_t> EmulatedCpu::probableCallers(std::size_t limit) const {
  // How far up the stack the scan looks: beyond the module's deepest chains.
  constexpr uint32_t kScanBytes = 4096;
  auto byte = [this](uint32_t address) {
    uint8_t value = 0;
    if (isMemory(address, 1)) read(address, &value, 1);
    return value;
  };
  // A call ends at `at`: call rel32 (E8), or call r/m32 (FF /2) through a
  // register, [reg + disp8], [reg + disp32] or [disp32].
  auto callEndsAt = [&](uint32_t at) {
    if (byte(at - 5) == 0xE8) return true;
    const uint8_t direct = byte(at - 1);
    if (byte(at - 2) == 0xFF && (direct & 0xF8) == 0xD0) return true;
    const uint8_t short8 = byte(at - 2);
    if (byte(at - 3) == 0xFF && (short8 & 0xF8) == 0x50 && short8 != 0x54) return true;
    const uint8_t long32 = byte(at - 5);
    return byte(at - 6) == 0xFF && (((long32 & 0xF8) == 0x90 && long32 != 0x94) || long32 == 0x15);
  };
  std::vector<uint32_t> callers;
  const uint32_t esp = unicorn_.reg(UC_X86_REG_ESP);
  for (uint32_t at = esp; at - esp < kScanBytes && callers.size() < limit && isMemory(at, 4); at += 4) {
    const uint32_t value = read32(at);
    const uint32_t relative = value - guest::kImageBase;
    if (value < guest::kImageBase || relative >= image_.pe.imageSize()) continue;
    const PeSection* section = image_.pe.sectionAt(relative);
    if (section == nullptr || !section->executable() || !callEndsAt(value)) continue;
    callers.push_back(value);
  }
  return callers;
}

uint32_t EmulatedCpu::eip() const {
  return unicorn_.reg(UC_X86_REG_EIP);
}

std::string EmulatedCpu::where(uint32_t eip) const {
  std::string text = "EIP " + hex(eip);
  if (eip >= guest::kImageBase && eip - guest::kImageBase < image_.pe.imageSize()) {
    const std::string function = image_.symbols.describe(eip - guest::kImageBase);
    if (!function.empty()) text += " (" + function + ")";
  } else if (const auto stub = stubs_.find(eip); stub != stubs_.end()) {
    text += " (" + stub->second.name + ")";
  }
  return text;
}

}  // namespace tvx::sim
