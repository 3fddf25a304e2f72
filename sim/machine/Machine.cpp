// Bus dispatch, the virtual clock and access accounting.
#include "sim/machine/Machine.h"
#include "sim/machine/ByteLanes.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

#include "sim/machine/BootEnded.h"

namespace tvx::sim {

namespace {

constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();

uint64_t saturatingMultiply(uint64_t a, uint64_t b) {
  return b != 0 && a > kNever / b ? kNever : a * b;
}

}  // namespace

const char* accessKindName(AccessKind kind) {
  switch (kind) {
    case AccessKind::IoRead:
      return "io_read";
    case AccessKind::IoWrite:
      return "io_write";
    case AccessKind::MemoryRead:
      return "memory_read";
    case AccessKind::MemoryWrite:
      return "memory_write";
  }
  return "unknown";
}

const char* outcomeName(BootOutcome outcome) {
  switch (outcome) {
    case BootOutcome::Returned:
      return "returned";
    case BootOutcome::PowerCycle:
      return "power-cycle";
    case BootOutcome::Halted:
      return "halted";
    case BootOutcome::Breakpoint:
      return "breakpoint";
    case BootOutcome::Hang:
      return "hang";
    case BootOutcome::Fault:
      return "fault";
  }
  return "unknown";
}

Machine::Machine(MachineLimits limits, const CostModel& costs)
    : limits_(limits), costs_(costs), timeLimitNanoseconds_(saturatingMultiply(limits.timeLimitMicroseconds, 1000)) {}

// The per-access path (routing, accounting, the clock) is inlined into each
// access: a port read should cost the simulator a few nanoseconds. The
// access record is built only while an observer is attached.
[[gnu::always_inline]] inline void Machine::record(AccessKind kind, uint64_t address, uint32_t size, uint64_t value,
                                                   bool block, const BusTarget* target, uint64_t cost) {
  counts_.add(kind);
  if (!observers_.empty()) [[unlikely]] {
    notify({kind, address, size, value, block, target, now_, cost});
  }
  if (counts_.all > limits_.accessBudget) [[unlikely]] {
    budgetExhausted();
  }
}

void Machine::notify(const Access& access) {
  for (AccessObserver* observer : observers_) observer->onAccess(access);
}

void Machine::budgetExhausted() const {
  throw BootEnded(BootOutcome::Hang,
                  "access budget of " + std::to_string(limits_.accessBudget) + " accesses exhausted");
}

void Machine::timeExhausted() const {
  throw BootEnded(BootOutcome::Hang,
                  "virtual time passed the limit of " + std::to_string(limits_.timeLimitMicroseconds) + " us");
}

[[gnu::always_inline]] inline bool Machine::decodeGeneration(uint64_t& sum) const {
  // A server has one dynamic decoder, the PCI hierarchy: its counter alone.
  if (generations_.size() == 1) [[likely]] {
    sum = generations_.front()->value();
    return generationsComplete_;
  }
  sum = generationSum();
  return generationsComplete_;
}

uint64_t Machine::generationSum() const {
  uint64_t sum = 0;
  for (const DecodeGeneration* generation : generations_) sum += generation->value();
  return sum;
}

template <typename Device>
[[gnu::always_inline]] inline bool Machine::holds(const RememberedRoute<Device>& remembered, uint64_t address) const {
  uint64_t generation = 0;
  return remembered.span.contains(address) && decodeGeneration(generation) && generation == remembered.generation;
}

bool Machine::remembersWhole(uint64_t address, std::size_t length) const {
  return rememberedMemory_.span.containsAll(address, length) && holds(rememberedMemory_, address);
}

void Machine::forgetDecodes() {
  rememberedIo_ = {};
  rememberedIoBefore_ = {};
  rememberedMemory_ = {};
  lastIoRange_ = {};
  lastMemoryRange_ = {};
  lastPage_ = {};
}

void Machine::rememberPage(uint64_t address) {
  const uint64_t generation = configGeneration_->value();
  lastPage_.route = configWindow_->routePage((address - configFirst_) / kPciConfigSize);
  lastPage_.generation = generation;
  lastPage_.readGeneration = lastPage_.route.readsWatched ? ~uint64_t{0} : generation;
}

// Off the fast path: a page whose route may have changed (it is asked for
// again), or an access its route leaves to the window (the cycles watchers
// see, writes outside the block, accesses split into several cycles).
uint64_t Machine::configReadSlowly(uint64_t address, unsigned size) {
  if (!pageStands()) rememberPage(address);
  const auto reg = static_cast<uint16_t>(address & (kPciConfigSize - 1));
  if (!lastPage_.route.readsWatched && oneCycle(reg, size)) return readThrough(lastPage_.route, reg, size);
  return configWindow_->memRead(address, size);
}

void Machine::configWriteSlowly(uint64_t address, unsigned size, uint64_t value) {
  if (!pageStands()) rememberPage(address);
  const auto reg = static_cast<uint16_t>(address & (kPciConfigSize - 1));
  if (writesThrough(lastPage_.route, reg, size)) {
    writeThrough(lastPage_.route, reg, size, value);
    return;
  }
  configWindow_->memWrite(address, size, value);
}

const Machine::IoRoute* Machine::decodeIo(uint16_t port) {
  // The span leaves out every fixed range (none holds the port), so that a
  // remembered route is asked for before them.
  DecodeSpan span;
  for (const IoRange& range : ioRanges_) span.claims(port, range.first, range.last);
  // Names are asked for only while someone watches (forgetDecodes runs
  // when that changes), so a remembered route matches the observers.
  IoRoute route{nullptr, nullptr, CostClass::PortIo};  // unclaimed ports go out on LPC/eSPI
  for (const Decoder& entry : decoders_) {
    if (IoDevice* device = entry.decoder->decodeIoSpan(port, span)) {
      const BusTarget* named =
          entry.resolver != nullptr && !observers_.empty() ? entry.resolver->resolveIoSpan(port, span) : nullptr;
      route = {device, named != nullptr ? named : entry.ioTarget, entry.ioTarget->path};
      break;
    }
  }
  uint64_t generation = 0;
  if (!decodeGeneration(generation)) {
    unrememberedIo_ = route;
    return &unrememberedIo_;
  }
  rememberedIoBefore_ = rememberedIo_;
  rememberedIo_ = {span, generation, route};
  return &rememberedIo_.route;
}

const Machine::MemoryRoute* Machine::decodeMemory(uint64_t address) {
  DecodeSpan span;
  for (const MemoryRange& range : memoryRanges_) span.claims(address, range.first, range.last);
  MemoryRoute route{nullptr, nullptr, CostClass::DeviceMemory};  // unclaimed: a master abort after the round trip
  for (const Decoder& entry : decoders_) {
    if (MemoryDevice* device = entry.decoder->decodeMemorySpan(address, span)) {
      const BusTarget* named = entry.resolver != nullptr ? entry.resolver->resolveMemorySpan(address, span) : nullptr;
      const BusTarget* target = named != nullptr ? named : entry.memoryTarget;
      route = {device, target, target->path};
      break;
    }
  }
  uint64_t generation = 0;
  if (!decodeGeneration(generation)) {
    unrememberedMemory_ = route;
    return &unrememberedMemory_;
  }
  rememberedMemory_ = {span, generation, route};
  return &rememberedMemory_.route;
}

// The last fixed range first (an access repeats its port or window most of
// the time), then the remembered dynamic decodes (the last two for ports),
// whose spans lie clear of every fixed range, then the fixed ranges in
// order, then the decoders.
[[gnu::always_inline]] inline const Machine::IoRoute* Machine::routeIo(uint16_t port) {
  if (lastIoRange_.span.contains(port)) return &lastIoRange_.route;
  if (holds(rememberedIo_, port)) return &rememberedIo_.route;
  if (holds(rememberedIoBefore_, port)) return &rememberedIoBefore_.route;
  return routeIoByRanges(port);
}

const Machine::IoRoute* Machine::routeIoByRanges(uint16_t port) {
  for (const IoRange& range : ioRanges_) {
    if (port >= range.first && port <= range.last) {
      if (range.remembered) lastIoRange_ = {{range.first, range.last}, range.route};
      return &range.route;
    }
  }
  return decodeIo(port);
}

[[gnu::always_inline]] inline const Machine::MemoryRoute* Machine::routeMemory(uint64_t address) {
  if (lastMemoryRange_.span.contains(address)) return &lastMemoryRange_.route;
  if (holds(rememberedMemory_, address)) return &rememberedMemory_.route;
  for (const MemoryRange& range : memoryRanges_) {
    if (address >= range.first && address <= range.last) {
      // Remembered only while nobody watches: the fast path of Machine.h
      // then needs no test of its own for observers.
      if (range.remembered && observers_.empty()) {
        DecodeSpan span{range.first, range.last};
        if (range.configWindow) {
          // The window is remembered a page at a time, with the page's route.
          rememberPage(address);
          const uint64_t page = address & ~uint64_t{kPciConfigSize - 1};
          span = {page, std::min<uint64_t>(page + kPciConfigSize - 1, range.last)};
        }
        lastMemoryRange_ = {span, range.route, range.configWindow, costs_.access(range.route.path, false),
                            costs_.access(range.route.path, true)};
      }
      return &range.route;
    }
  }
  return decodeMemory(address);
}

// Each access has two paths. Without observers (every boot that is not
// traced) only the price is carried across the device's answer, and the
// access is counted and the clock advanced after it. With observers, the
// out-of-line path records the access for them in the same order: a read
// after the device answers, a write before the device takes it.
uint32_t Machine::ioRead(uint16_t port, unsigned size) {
  if (!observers_.empty()) [[unlikely]] {
    return ioReadObserved(port, size);
  }
  const IoRoute* route = routeIo(port);
  const uint64_t cost = costs_.access(route->path, false);
  const uint32_t value =
      route->device != nullptr ? route->device->ioRead(port, size) : static_cast<uint32_t>(allOnes(size));
  record(AccessKind::IoRead);
  elapse(cost);
  return value;
}

uint32_t Machine::ioReadObserved(uint16_t port, unsigned size) {
  const IoRoute route = *routeIo(port);
  const uint64_t cost = costs_.access(route.path, false);
  const uint32_t value =
      route.device != nullptr ? route.device->ioRead(port, size) : static_cast<uint32_t>(allOnes(size));
  record(AccessKind::IoRead, port, size, value, false, route.target, cost);
  elapse(cost);
  return value;
}

void Machine::ioWrite(uint16_t port, unsigned size, uint32_t value) {
  if (!observers_.empty()) [[unlikely]] {
    ioWriteObserved(port, size, value);
    return;
  }
  const IoRoute* route = routeIo(port);
  const uint64_t cost = costs_.access(route->path, true);
  record(AccessKind::IoWrite);
  if (route->device != nullptr) route->device->ioWrite(port, size, value);
  elapse(cost);
}

void Machine::ioWriteObserved(uint16_t port, unsigned size, uint32_t value) {
  const IoRoute route = *routeIo(port);
  const uint64_t cost = costs_.access(route.path, true);
  record(AccessKind::IoWrite, port, size, value, false, route.target, cost);
  if (route.device != nullptr) route.device->ioWrite(port, size, value);
  elapse(cost);
}

uint64_t Machine::memReadRouted(uint64_t address, unsigned size) {
  if (!observers_.empty()) [[unlikely]] {
    return memReadObserved(address, size);
  }
  const MemoryRoute* route = routeMemory(address);
  const uint64_t cost = costs_.access(route->path, false);
  const uint64_t value = route->device != nullptr ? route->device->memRead(address, size) : allOnes(size);
  record(AccessKind::MemoryRead);
  elapse(cost);
  return value;
}

uint64_t Machine::memReadObserved(uint64_t address, unsigned size) {
  const MemoryRoute route = *routeMemory(address);
  const uint64_t cost = costs_.access(route.path, false);
  const uint64_t value = route.device != nullptr ? route.device->memRead(address, size) : allOnes(size);
  record(AccessKind::MemoryRead, address, size, value, false, route.target, cost);
  elapse(cost);
  return value;
}

void Machine::memWriteRouted(uint64_t address, unsigned size, uint64_t value) {
  if (!observers_.empty()) [[unlikely]] {
    memWriteObserved(address, size, value);
    return;
  }
  const MemoryRoute* route = routeMemory(address);
  const uint64_t cost = costs_.access(route->path, true);
  record(AccessKind::MemoryWrite);
  if (route->device != nullptr) route->device->memWrite(address, size, value);
  elapse(cost);
}

void Machine::memWriteObserved(uint64_t address, unsigned size, uint64_t value) {
  const MemoryRoute route = *routeMemory(address);
  const uint64_t cost = costs_.access(route.path, true);
  record(AccessKind::MemoryWrite, address, size, value, false, route.target, cost);
  if (route.device != nullptr) route.device->memWrite(address, size, value);
  elapse(cost);
}

bool Machine::insideFixedRange(uint64_t address, std::size_t length) const {
  if (length == 0) return true;
  for (const MemoryRange& range : memoryRanges_) {
    if (address >= range.first && address <= range.last) return length - 1 <= range.last - address;
  }
  return false;
}

void Machine::memReadBlock(uint64_t address, std::span<uint8_t> out) {
  const MemoryRoute first = *routeMemory(address);
  // A copy inside one fixed range, or inside the span of the dynamic decode
  // that routed its first byte, reaches one device throughout; elsewhere
  // each byte is decoded on its own (a copy may cross a BAR's end).
  const bool oneDevice =
      first.device != nullptr && (insideFixedRange(address, out.size()) || remembersWhole(address, out.size()));
  for (std::size_t i = oneDevice && first.device->memReadBlock(address, out) ? out.size() : 0; i < out.size(); ++i) {
    const MemoryRoute route = i == 0 || oneDevice ? first : *routeMemory(address + i);
    out[i] = route.device != nullptr ? static_cast<uint8_t>(route.device->memRead(address + i, 1)) : 0xFF;
  }
  const uint64_t cost = costs_.block(first.path, false, out.size());
  record(AccessKind::MemoryRead, address, static_cast<uint32_t>(out.size()), 0, true, first.target, cost);
  elapse(cost);
}

void Machine::memWriteBlock(uint64_t address, std::span<const uint8_t> in) {
  const MemoryRoute first = *routeMemory(address);
  const uint64_t cost = costs_.block(first.path, true, in.size());
  record(AccessKind::MemoryWrite, address, static_cast<uint32_t>(in.size()), 0, true, first.target, cost);
  const bool oneDevice =
      first.device != nullptr && (insideFixedRange(address, in.size()) || remembersWhole(address, in.size()));
  for (std::size_t i = oneDevice && first.device->memWriteBlock(address, in) ? in.size() : 0; i < in.size(); ++i) {
    const MemoryRoute route = i == 0 || oneDevice ? first : *routeMemory(address + i);
    if (route.device != nullptr) route.device->memWrite(address + i, 1, in[i]);
  }
  elapse(cost);
}

void Machine::wait(WaitKind kind, uint64_t microseconds) {
  const Wait wait{kind, microseconds, now_};
  for (AccessObserver* observer : observers_) observer->onWait(wait);
  elapse(saturatingMultiply(microseconds, 1000));
}

void Machine::advanceMicroseconds(uint64_t microseconds) {
  elapse(saturatingMultiply(microseconds, 1000));
}

void Machine::addObserver(AccessObserver& observer) {
  observers_.push_back(&observer);
  forgetDecodes();
}

void Machine::removeObserver(AccessObserver& observer) {
  observers_.erase(std::remove(observers_.begin(), observers_.end(), &observer), observers_.end());
  forgetDecodes();
}

void Machine::mapIo(uint16_t first, uint16_t last, IoDevice& device, BusTarget target) {
  const bool overlapped = std::any_of(ioRanges_.begin(), ioRanges_.end(), [&](const IoRange& earlier) {
    return first <= earlier.last && earlier.first <= last;
  });
  const BusTarget* named = &targets_.emplace_back(std::move(target));
  ioRanges_.push_back({first, last, {&device, named, named->path}, !overlapped});
  forgetDecodes();
}

void Machine::mapIo(uint16_t first, uint16_t last, IoDevice& device) {
  mapIo(first, last, device, {"unnamed-io", CostClass::PortIo, first});
}

void Machine::mapMemory(uint64_t first, uint64_t last, MemoryDevice& device, BusTarget target) {
  const bool overlapped = std::any_of(memoryRanges_.begin(), memoryRanges_.end(), [&](const MemoryRange& earlier) {
    return first <= earlier.last && earlier.first <= last;
  });
  const BusTarget* named = &targets_.emplace_back(std::move(target));
  memoryRanges_.push_back({first, last, {&device, named, named->path}, !overlapped});
  forgetDecodes();
}

void Machine::mapConfigWindow(uint64_t first, uint64_t last, ConfigWindow& window, BusTarget target) {
  if (configWindow_ != nullptr) throw std::logic_error("a machine has one configuration window");
  if (first % kPciConfigSize != 0) throw std::invalid_argument("a configuration window starts on a page");
  mapMemory(first, last, window, std::move(target));
  memoryRanges_.back().configWindow = true;
  configWindow_ = &window;
  configFirst_ = first;
  configGeneration_ = &window.routeGeneration();
}

void Machine::mapMemory(uint64_t first, uint64_t last, MemoryDevice& device) {
  mapMemory(first, last, device, {"unnamed-memory", CostClass::DeviceMemory, first});
}

void Machine::addDynamicDecoder(DynamicDecoder& decoder, TargetResolver* resolver) {
  const BusTarget* io = &targets_.emplace_back(BusTarget{"pci-io", CostClass::PortIo, 0});
  const BusTarget* memory = &targets_.emplace_back(BusTarget{"pci-memory", CostClass::DeviceMemory, 0});
  decoders_.push_back({&decoder, resolver, io, memory});
  if (const DecodeGeneration* generation = decoder.generation()) {
    generations_.push_back(generation);
  } else {
    generationsComplete_ = false;
  }
  forgetDecodes();
}

}  // namespace tvx::sim
