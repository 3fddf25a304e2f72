// The simulated machine as the processor sees it: an I/O port space, a
// physical memory space, a virtual clock, and the accounting of every access.
//
// Every access the firmware (or another simulated PEI module) makes goes
// through ioRead/ioWrite/memRead/memWrite or the block copies, so observers
// see all of them in order and the limits catch a boot that runs away. Each
// access advances the virtual clock by what the cost model says it takes on
// hardware, so time passes in a poll loop as it does on a real server.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <vector>

#include "sim/machine/AlwaysInline.h"
#include "sim/machine/ByteLanes.h"
#include "sim/machine/ConfigSpace.h"
#include "sim/machine/CostModel.h"
#include "sim/machine/DecodeSpan.h"

namespace tvx::sim {

enum class AccessKind : uint8_t { IoRead, IoWrite, MemoryRead, MemoryWrite };
inline constexpr std::size_t kAccessKindCount = 4;
const char* accessKindName(AccessKind kind);

// What answered an access: the name a trace shows, the path the cost model
// prices, and the bus address its offsets count from.
struct BusTarget {
  std::string name;
  CostClass path = CostClass::DeviceMemory;
  uint64_t base = 0;
};

// One access as the processor issued it.
struct Access {
  AccessKind kind;
  uint64_t address;                   // port number or physical address
  uint32_t size;                      // bytes: 1, 2, 4 or 8; for a block copy, its length
  uint64_t value;                     // the value read or written; 0 for a block copy
  bool block;                         // a block copy between memory and an ordinary buffer
  const BusTarget* target = nullptr;  // null: nobody answered (a floating bus)
  uint64_t startNanoseconds = 0;      // virtual time when the access began
  uint64_t costNanoseconds = 0;       // the time it took
};

// The processor waiting: MicroSecondDelay's busy wait, or the stall PPI.
enum class WaitKind : uint8_t { Delay, Stall };
struct Wait {
  WaitKind kind;
  uint64_t microseconds;
  uint64_t startNanoseconds;
};

class AccessObserver {
 public:
  virtual ~AccessObserver() = default;
  virtual void onAccess(const Access& access) = 0;
  virtual void onWait(const Wait&) {}
};

// Accesses by kind, with their running total (kept as each access is
// counted, so that the budget check reads one counter).
struct AccessCounts {
  std::array<uint64_t, kAccessKindCount> byKind{};
  uint64_t all = 0;
  uint64_t total() const { return all; }
  void add(AccessKind kind) {
    ++byKind[static_cast<std::size_t>(kind)];
    ++all;
  }
};

// A boot that passes either limit ends as BootOutcome::Hang.
struct MachineLimits {
  uint64_t timeLimitMicroseconds = 60'000'000;
  uint64_t accessBudget = 1'000'000'000;
};

// A device decoding a range of ports. Accesses arrive with the port the
// processor used and their size in bytes (1, 2 or 4); a device whose
// registers are bytes splits wider accesses itself (see ByteIoDevice).
class IoDevice {
 public:
  virtual ~IoDevice() = default;
  virtual uint32_t ioRead(uint16_t port, unsigned size) = 0;
  virtual void ioWrite(uint16_t port, unsigned size, uint32_t value) = 0;
};

// A device decoding a range of physical addresses (sizes 1, 2, 4, 8).
class MemoryDevice {
 public:
  virtual ~MemoryDevice() = default;
  virtual uint64_t memRead(uint64_t address, unsigned size) = 0;
  virtual void memWrite(uint64_t address, unsigned size, uint64_t value) = 0;
  // A block copy out of the device, as byte reads would give it; a device
  // whose bytes are plain storage may answer it at once (and return true),
  // otherwise the machine reads byte by byte.
  virtual bool memReadBlock(uint64_t, std::span<uint8_t>) { return false; }
  // A block copy into the device, as byte writes in order would make it; a
  // device may answer it at once (and return true) when none of the bytes
  // moves what decodes where, otherwise the machine writes byte by byte.
  virtual bool memWriteBlock(uint64_t, std::span<const uint8_t>) { return false; }
};

// A memory-mapped configuration window (the PCI Express window): each 4 KB
// page of it is one function's configuration space, reached by
// configuration cycles. Besides answering accesses as any device does, it
// tells what a page routes to (ConfigPageRoute), which holds while its
// route generation stands; the machine remembers the routes of recent pages
// and hands an access that one cycle carries to the registers the route
// names, as the window would.
class ConfigWindow : public MemoryDevice {
 public:
  virtual ConfigPageRoute routePage(uint64_t page) = 0;
  // Advanced whenever a page's route may change; it must live as long as
  // the window.
  virtual const DecodeGeneration& routeGeneration() const = 0;
};

// Something that decodes port and memory cycles to the device behind them:
// the machine's dynamic decoders, PCI functions, a function's legacy ranges.
class BusDecoder {
 public:
  virtual ~BusDecoder() = default;
  virtual IoDevice* decodeIo(uint16_t port) = 0;
  virtual MemoryDevice* decodeMemory(uint64_t address) = 0;
  // The same, narrowing `span` to the addresses answered alike (DecodeSpan);
  // the default knows only the address itself.
  virtual IoDevice* decodeIoSpan(uint16_t port, DecodeSpan& span) {
    span.only(port);
    return decodeIo(port);
  }
  virtual MemoryDevice* decodeMemorySpan(uint64_t address, DecodeSpan& span) {
    span.only(address);
    return decodeMemory(address);
  }
};

// Decodes addresses that move at run time (PCI BARs behind bridges): asked
// for every access that no fixed range claims, unless the machine still
// knows the answer (below).
class DynamicDecoder : public BusDecoder {
 public:
  // A counter that moves whenever an answer may change; while it stands,
  // the machine answers an access inside a remembered span itself. Null:
  // nothing is remembered, every access is decoded. Asked for once, when the
  // decoder is added: the counter must live as long as the decoder.
  virtual const DecodeGeneration* generation() const { return nullptr; }
};

// Names what a dynamic decoder's answer came from (a BAR of a PCI function);
// null leaves the decoder's own target. Asked for every memory access a
// decoder answers, whose price is the named target's path, and for I/O
// accesses only while an observer is attached: those are priced by the
// decoder's own I/O target, so a name changes nothing but the trace.
class TargetResolver {
 public:
  virtual ~TargetResolver() = default;
  virtual const BusTarget* resolveIo(uint16_t port) = 0;
  virtual const BusTarget* resolveMemory(uint64_t address) = 0;
  // The same, narrowing `span` as DynamicDecoder's do. A resolver's names
  // may change only when its decoder's generation moves.
  virtual const BusTarget* resolveIoSpan(uint16_t port, DecodeSpan& span) {
    span.only(port);
    return resolveIo(port);
  }
  virtual const BusTarget* resolveMemorySpan(uint64_t address, DecodeSpan& span) {
    span.only(address);
    return resolveMemory(address);
  }
};

class Machine {
 public:
  explicit Machine(MachineLimits limits = {}, const CostModel& costs = {});
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // Processor accesses. An unclaimed read returns all ones; an unclaimed
  // write is dropped. Each advances the clock by its cost; a device sees
  // the time at which the access began.
  uint32_t ioRead(uint16_t port, unsigned size);
  void ioWrite(uint16_t port, unsigned size, uint32_t value);
  uint64_t memRead(uint64_t address, unsigned size);
  void memWrite(uint64_t address, unsigned size, uint64_t value);
  // A memory copy between a memory-mapped window and an ordinary buffer:
  // counted as one access, carried out byte by byte, priced as the dword
  // transfers of an uncached copy.
  void memReadBlock(uint64_t address, std::span<uint8_t> out);
  void memWriteBlock(uint64_t address, std::span<const uint8_t> in);

  // The processor waits (a delay or a stall): observers see the wait, and
  // the clock advances by its length.
  void wait(WaitKind kind, uint64_t microseconds);
  // Virtual time passes with nothing to observe. Passing the limit ends the
  // boot as a hang.
  void advanceMicroseconds(uint64_t microseconds);
  uint64_t nowMicroseconds() const { return now_ / 1000; }
  uint64_t nowNanoseconds() const { return now_; }

  const AccessCounts& accessCounts() const { return counts_; }
  const MachineLimits& limits() const { return limits_; }
  const CostModel& costs() const { return costs_; }

  void addObserver(AccessObserver& observer);
  void removeObserver(AccessObserver& observer);

  // Wiring. Fixed ranges are looked up first, then the dynamic decoders in
  // the order they were added. `target` names the device and the path that
  // prices its accesses; a range mapped without one is an unnamed port
  // device or device memory.
  void mapIo(uint16_t first, uint16_t last, IoDevice& device, BusTarget target);
  void mapIo(uint16_t first, uint16_t last, IoDevice& device);
  void mapMemory(uint64_t first, uint64_t last, MemoryDevice& device, BusTarget target);
  void mapMemory(uint64_t first, uint64_t last, MemoryDevice& device);
  // A configuration window, mapped as a fixed range; one at most.
  void mapConfigWindow(uint64_t first, uint64_t last, ConfigWindow& window, BusTarget target);
  void addDynamicDecoder(DynamicDecoder& decoder, TargetResolver* resolver = nullptr);

 private:
  struct Decoder {
    DynamicDecoder* decoder;
    TargetResolver* resolver;
    const BusTarget* ioTarget;
    const BusTarget* memoryTarget;
  };
  // Where an access goes: the device (null: nobody answers), what the
  // trace names, and the path that prices it.
  template <typename Device>
  struct Route {
    Device* device;
    const BusTarget* target;
    CostClass path;
  };
  using IoRoute = Route<IoDevice>;
  using MemoryRoute = Route<MemoryDevice>;
  struct IoRange {
    uint16_t first, last;
    IoRoute route;
    bool remembered;  // no earlier range overlaps it: its whole span answers alike
  };
  struct MemoryRange {
    uint64_t first, last;
    MemoryRoute route;
    bool remembered;
    bool configWindow = false;  // the configuration window
  };
  // The last dynamic decode: its route holds for every address of the span
  // while the decoders' generations add up to `generation`.
  template <typename Device>
  struct RememberedRoute {
    DecodeSpan span{1, 0};  // empty: nothing remembered
    uint64_t generation = 0;
    Route<Device> route{};
  };
  // The last fixed range an access reached: fixed ranges never move, so its
  // route holds for the whole range until the wiring changes.
  template <typename Device>
  struct RememberedRange {
    DecodeSpan span{1, 0};
    Route<Device> route{};
    bool configWindow = false;
    // The route's price of a read and of a write, taken once.
    uint64_t readCost = 0;
    uint64_t writeCost = 0;
  };
  // The route of the configuration page the last window access reached
  // (the last memory range then spans that page alone), while the window's
  // route generation is `generation`.
  struct RememberedPage {
    uint64_t generation = ~uint64_t{0};  // never the counter's value: empty
    // The generation again while no watcher sees reads, else empty: the
    // one test a read makes.
    uint64_t readGeneration = ~uint64_t{0};
    ConfigPageRoute route;
  };
  // Whether an access is one configuration cycle: 1, 2 or 4 bytes inside
  // one page.
  static bool oneCycle(uint16_t reg, unsigned size) {
    return (size == 1 || size == 2 || size == 4) && reg + size <= kPciConfigSize;
  }
  bool pageStands() const { return lastPage_.generation == configGeneration_->value(); }
  // Window accesses inside the last page: through its route when the route
  // carries them, else (after asking the window for the page's route again
  // if the generation moved) out of line.
  uint64_t configRead(uint64_t address, unsigned size);
  void configWrite(uint64_t address, unsigned size, uint64_t value);
  [[gnu::noinline]] uint64_t configReadSlowly(uint64_t address, unsigned size);
  [[gnu::noinline]] void configWriteSlowly(uint64_t address, unsigned size, uint64_t value);
  // A read the route carries (one cycle, no watcher of reads); a write it
  // carries is one cycle inside the block that touches no watched register.
  static uint64_t readThrough(const ConfigPageRoute& route, uint16_t reg, unsigned size);
  static bool writesThrough(const ConfigPageRoute& route, uint16_t reg, unsigned size) {
    return (size == 1 || size == 2 || size == 4) && reg >= route.writesFirst && reg + size <= route.writesEnd;
  }
  // The write writesThrough allows, to the route's block.
  TVX_SIM_ALWAYS_INLINE static void writeThrough(const ConfigPageRoute& route, uint16_t reg, unsigned size,
                                                 uint64_t value) {
    route.block.block->write(static_cast<uint16_t>(reg - route.block.first), size, static_cast<uint32_t>(value));
  }
  // Asks the window for the route of the page of `address`.
  void rememberPage(uint64_t address);

  // Routes point into the machine's own records (the ranges, the
  // remembered decodes), valid until the next access is routed.
  const IoRoute* routeIo(uint16_t port);
  // routeIo past the remembered routes: the fixed ranges, then the decoders
  // (out of line, so that an access that a remembered route carries needs
  // no stack frame of the scan's).
  [[gnu::noinline]] const IoRoute* routeIoByRanges(uint16_t port);
  const IoRoute* decodeIo(uint16_t port);
  const MemoryRoute* decodeMemory(uint64_t address);
  // The sum of the decoders' generations, or false when one has none.
  bool decodeGeneration(uint64_t& sum) const;
  // The sum of several decoders' generations, out of line.
  [[gnu::noinline]] uint64_t generationSum() const;
  // Whether the remembered dynamic decode still holds for `address`.
  template <typename Device>
  bool holds(const RememberedRoute<Device>& remembered, uint64_t address) const;
  // Whether length bytes from address lie inside the remembered memory
  // decode's span, while it holds.
  bool remembersWhole(uint64_t address, std::size_t length) const;
  void forgetDecodes();
  // Whether length bytes from address lie inside one fixed memory range.
  bool insideFixedRange(uint64_t address, std::size_t length) const;
  const MemoryRoute* routeMemory(uint64_t address);
  // Counts the access and shows it to the observers; past the budget the
  // boot ends. The access is built only when someone watches.
  void record(AccessKind kind, uint64_t address, uint32_t size, uint64_t value, bool block, const BusTarget* target,
              uint64_t cost);
  void record(AccessKind kind);
  void notify(const Access& access);
  // The accesses off the fast path (another route than the last fixed
  // range's, or an observer attached).
  [[gnu::noinline]] uint64_t memReadRouted(uint64_t address, unsigned size);
  [[gnu::noinline]] void memWriteRouted(uint64_t address, unsigned size, uint64_t value);
  // The accesses while an observer is attached.
  [[gnu::noinline]] uint32_t ioReadObserved(uint16_t port, unsigned size);
  [[gnu::noinline]] void ioWriteObserved(uint16_t port, unsigned size, uint32_t value);
  [[gnu::noinline]] uint64_t memReadObserved(uint64_t address, unsigned size);
  [[gnu::noinline]] void memWriteObserved(uint64_t address, unsigned size, uint64_t value);
  // The clock advances; past the time limit the boot ends.
  void elapse(uint64_t nanoseconds);
  [[noreturn]] void budgetExhausted() const;
  [[noreturn]] void timeExhausted() const;

  MachineLimits limits_;
  CostModel costs_;
  uint64_t timeLimitNanoseconds_;
  uint64_t now_ = 0;  // nanoseconds
  AccessCounts counts_;
  std::vector<AccessObserver*> observers_;
  std::vector<IoRange> ioRanges_;
  std::vector<MemoryRange> memoryRanges_;
  std::vector<Decoder> decoders_;
  // The decoders' generations, asked for once each; null when one has none
  // (then nothing dynamic is remembered).
  std::vector<const DecodeGeneration*> generations_;
  bool generationsComplete_ = true;
  RememberedRoute<IoDevice> rememberedIo_;
  // The I/O decode before the last one: the module's check that the ASIC
  // decodes reads function 0's I/O block and then function 2's, in turn,
  // which one remembered decode would lose at every access.
  RememberedRoute<IoDevice> rememberedIoBefore_;
  RememberedRoute<MemoryDevice> rememberedMemory_;
  RememberedRange<IoDevice> lastIoRange_;
  RememberedRange<MemoryDevice> lastMemoryRange_;
  // A decode that cannot be remembered (a decoder without a generation).
  IoRoute unrememberedIo_{};
  MemoryRoute unrememberedMemory_{};
  std::deque<BusTarget> targets_;  // stable addresses for Access::target
  // The configuration window, its first byte and its route generation.
  ConfigWindow* configWindow_ = nullptr;
  uint64_t configFirst_ = 0;
  const DecodeGeneration* configGeneration_ = nullptr;
  RememberedPage lastPage_;
};

// The fast path of a memory access, inlined where the access is made: most
// accesses repeat the fixed range the last one reached (the PCI Express
// window above all), which is remembered only while nobody watches, and
// its device answers with nothing else to decide. Every other access is
// routed out of line.
//
// The members of this path, and the device reads under a paged NVRAM byte
// (the register window's page, Nvram::read, the region check, the paged
// image's byte), are always inlined by clang (TVX_SIM_ALWAYS_INLINE): the
// sanitizer build's checks made its inliner leave each of them out of
// line, a call per member per access, which cost the fuzz build about a
// fifth of the simulator's time.
TVX_SIM_ALWAYS_INLINE inline uint64_t Machine::memRead(uint64_t address, unsigned size) {
  if (lastMemoryRange_.span.contains(address)) [[likely]] {
    const uint64_t cost = lastMemoryRange_.readCost;
    const uint64_t value = lastMemoryRange_.configWindow ? configRead(address, size)
                                                         : lastMemoryRange_.route.device->memRead(address, size);
    record(AccessKind::MemoryRead);
    elapse(cost);
    return value;
  }
  return memReadRouted(address, size);
}

TVX_SIM_ALWAYS_INLINE inline void Machine::memWrite(uint64_t address, unsigned size, uint64_t value) {
  if (lastMemoryRange_.span.contains(address)) [[likely]] {
    const uint64_t cost = lastMemoryRange_.writeCost;
    record(AccessKind::MemoryWrite);
    if (lastMemoryRange_.configWindow) {
      configWrite(address, size, value);
    } else {
      lastMemoryRange_.route.device->memWrite(address, size, value);
    }
    elapse(cost);
    return;
  }
  memWriteRouted(address, size, value);
}

// A window access that one cycle carries goes to the registers its page's
// route names: a read to the function's register block when it lies inside
// it, else to the function (all ones without one); a write inside the block
// to the block. Anything else takes the window's own path.
TVX_SIM_ALWAYS_INLINE inline uint64_t Machine::configRead(uint64_t address, unsigned size) {
  const auto reg = static_cast<uint16_t>(address & (kPciConfigSize - 1));
  if (lastPage_.readGeneration == configGeneration_->value() && oneCycle(reg, size)) [[likely]] {
    return readThrough(lastPage_.route, reg, size);
  }
  return configReadSlowly(address, size);
}

TVX_SIM_ALWAYS_INLINE inline uint64_t Machine::readThrough(const ConfigPageRoute& route, uint16_t reg, unsigned size) {
  if (route.block.holds(reg, size)) {
    return route.block.block->read(static_cast<uint16_t>(reg - route.block.first), size);
  }
  return route.function != nullptr ? route.function->configRead(reg, size) : allOnes(size);
}

TVX_SIM_ALWAYS_INLINE inline void Machine::configWrite(uint64_t address, unsigned size, uint64_t value) {
  const auto reg = static_cast<uint16_t>(address & (kPciConfigSize - 1));
  if (pageStands() && writesThrough(lastPage_.route, reg, size)) [[likely]] {
    writeThrough(lastPage_.route, reg, size, value);
    return;
  }
  configWriteSlowly(address, size, value);
}

// Counted while nobody watches: the count and the budget.
TVX_SIM_ALWAYS_INLINE inline void Machine::record(AccessKind kind) {
  counts_.add(kind);
  if (counts_.all > limits_.accessBudget) [[unlikely]] {
    budgetExhausted();
  }
}

TVX_SIM_ALWAYS_INLINE inline void Machine::elapse(uint64_t nanoseconds) {
  constexpr uint64_t kNever = ~uint64_t{0};
  now_ = nanoseconds > kNever - now_ ? kNever : now_ + nanoseconds;
  if (now_ > timeLimitNanoseconds_) [[unlikely]] {
    timeExhausted();
  }
}

}  // namespace tvx::sim
