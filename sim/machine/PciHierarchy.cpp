// Configuration routing and BAR/window decoding over the bus tree.
#include "sim/machine/PciHierarchy.h"
#include "sim/machine/ByteLanes.h"

#include <algorithm>

namespace tvx::sim {

const char* pciConfigMechanismName(PciConfigMechanism mechanism) {
  switch (mechanism) {
    case PciConfigMechanism::Cf8:
      return "cf8";
    case PciConfigMechanism::Ecam:
      return "ecam";
  }
  return "unknown";
}

namespace {

// A configuration cycle to `target` seen on `bus` (whose number is `number`):
// claimed by a function on the bus itself, or passed to the bridge whose
// secondary..subordinate range holds it. The bus objects form a tree, so the
// descent ends.
PciFunction* routeOn(const PciBus& bus, uint8_t number, uint8_t target, uint8_t device, uint8_t function) {
  // The number is passed in because it is the programmed one: 0 for the root, the bridge's
  // secondary number further down. The bus's wired number plays no part here.
  if (target == number) return bus.find(device, function);
  for (const PciBus::Slot& slot : bus.slots()) {
    if (slot.bridge == nullptr) continue;
    const uint8_t secondary = slot.bridge->secondaryBusNumber();
    // The first bridge in slot order whose range holds the target settles the answer, even when
    // that is null. With secondary 2 and subordinate 4, a cycle for bus 3 descends to bus 2 and
    // needs a bridge there whose range holds 3. A bridge with secondary above subordinate matches
    // nothing.
    if (secondary <= target && target <= slot.bridge->subordinateBusNumber()) {
      return routeOn(slot.bridge->secondaryBus(), secondary, target, device, function);
    }
  }
  return nullptr;
}

// Depth-first search by wired number. Unlike routeOn, a null from one bridge's subtree does not
// end the search, as no programmed range says which subtree is the right one.
PciFunction* findWired(const PciBus& bus, uint8_t target, uint8_t device, uint8_t function) {
  if (bus.wiredNumber() == target) return bus.find(device, function);
  for (const PciBus::Slot& slot : bus.slots()) {
    if (slot.bridge == nullptr) continue;
    if (PciFunction* fn = findWired(slot.bridge->secondaryBus(), target, device, function)) return fn;
  }
  return nullptr;
}

// The first function in slot order that claims the cycle, on this bus or
// behind a bridge that forwards it; every function and window asked narrows
// the span.
IoDevice* decodeIoOn(const PciBus& bus, uint16_t port, DecodeSpan& span) {
  for (const PciBus::Slot& slot : bus.slots()) {
    // A bridge's own BARs are asked before its window, so they win over the devices behind it.
    if (IoDevice* device = slot.target->decodeIoSpan(port, span)) return device;
    if (slot.bridge != nullptr && slot.bridge->forwardsIoSpan(port, span)) {
      // A window that forwards the port but has no taker behind it does not end the search; later
      // slots are still asked. The span keeps the narrowing from those that declined, since the
      // answer depends on them too.
      if (IoDevice* device = decodeIoOn(slot.bridge->secondaryBus(), port, span)) return device;
    }
  }
  return nullptr;
}

// Same order and rules as decodeIoOn, for memory addresses.
MemoryDevice* decodeMemoryOn(const PciBus& bus, uint64_t address, DecodeSpan& span) {
  for (const PciBus::Slot& slot : bus.slots()) {
    if (MemoryDevice* device = slot.target->decodeMemorySpan(address, span)) return device;
    if (slot.bridge != nullptr && slot.bridge->forwardsMemorySpan(address, span)) {
      if (MemoryDevice* device = decodeMemoryOn(slot.bridge->secondaryBus(), address, span)) return device;
    }
  }
  return nullptr;
}

}  // namespace

PciFunction* PciHierarchy::routeAgain(uint16_t key) {
  // Undoes functionKey: key 0x113 is bus 1, device 2, function 3.
  PciFunction* found = routeOn(root_, 0, static_cast<uint8_t>(key >> 8), static_cast<uint8_t>(key >> 3 & kPciMaxDevice),
                               static_cast<uint8_t>(key & kPciMaxFunction));
  // The key's low three bits pick among the eight entries, so equal function numbers of different
  // devices share one and displace each other. A null result is remembered as well, which keeps
  // repeated cycles to an absent function off the tree walk.
  routes_[key % routes_.size()] = {generation_.value(), key, found,
                                   found != nullptr ? found->registerBlock() : PciRegisterBlock{}};
  return found;
}

ConfigPageRoute PciHierarchy::routeOfPage(uint16_t key) {
  // After this the entry belongs to this key, whether it was remembered or has just been refilled,
  // so it can be read without another check.
  if (remembered(key) == nullptr) routeAgain(key);
  const RememberedRoute& entry = routes_[key % routes_.size()];
  ConfigPageRoute route;
  route.function = entry.function;
  // A block below the header's end would hide the header writes that move
  // the generation.
  if (entry.block.first >= kHeaderEnd) route.block = entry.block;
  route.readsWatched = !readObservers_.empty();
  // The block's writes, but for the watched registers: the larger part of
  // the block on either side of them.
  route.writesFirst = route.block.first;
  route.writesEnd = route.block.end;
  const PciRegisterRange& watched = watchedWrites_;
  // The watched range includes its last register while the block's end is exclusive. Without an
  // overlap the whole block stays open to unobserved writes.
  if (watched.first <= watched.last && watched.first < route.writesEnd && watched.last >= route.writesFirst) {
    const unsigned below = watched.first > route.writesFirst ? watched.first - route.writesFirst : 0u;
    const unsigned above = watched.last + 1u < route.writesEnd ? route.writesEnd - (watched.last + 1u) : 0u;
    // For a block from 0x100 to 0x200 with 0x120 to 0x123 watched, 0x20 bytes lie below and 0xDC
    // above, so writes keep 0x124 to 0x200. If the watched range covers the block, both counts are
    // 0 and the range becomes empty.
    if (above >= below) {
      route.writesFirst = static_cast<uint16_t>(above != 0 ? watched.last + 1u : route.writesEnd);
    } else {
      route.writesEnd = watched.first;
    }
  }
  return route;
}

uint32_t PciHierarchy::configReadSlowly(PciConfigMechanism mechanism, uint16_t key, uint16_t reg, unsigned size) {
  PciFunction* fn = routeKey(key);
  const uint32_t value = fn != nullptr ? fn->configRead(reg, size) : static_cast<uint32_t>(allOnes(size));
  // Reads are shown after the function answers, because the cycle carries the value.
  if (!readObservers_.empty()) notify(readObservers_, cycle(mechanism, key, reg, size, value, false, fn != nullptr));
  return value;
}

void PciHierarchy::configWriteSlowly(PciConfigMechanism mechanism, uint16_t key, uint16_t reg, unsigned size,
                                     uint32_t value) {
  PciFunction* fn = routeKey(key);
  // Writes are shown before the function takes them, so an observer that looks at the register
  // still finds its old contents. Unclaimed writes are shown too.
  notify(observers_, cycle(mechanism, key, reg, size, value, true, fn != nullptr));
  if (fn != nullptr) {
    headerWritten(reg);
    fn->configWrite(reg, size, value);
  }
}

uint32_t PciHierarchy::configRead(PciConfigMechanism mechanism, const PciAddress& address, unsigned size) {
  // A register of 0xFFE with size 4 would end at 0x1002, past the configuration space, and is
  // refused here.
  if (validAccess(address, size)) {
    return configReadAt(mechanism, functionKey(address.bus, address.device, address.function), address.reg, size);
  }
  // Nothing answers a cycle the mechanisms cannot issue; watchers see it.
  const auto value = static_cast<uint32_t>(allOnes(size));
  if (!readObservers_.empty()) {
    // The address fields are passed on as they came, since packing a device above 31 into a key
    // would spill into the bus bits.
    notify(readObservers_,
           {mechanism, address.bus, address.device, address.function, address.reg, size, value, false, false});
  }
  return value;
}

void PciHierarchy::configWrite(PciConfigMechanism mechanism, const PciAddress& address, unsigned size, uint32_t value) {
  if (validAccess(address, size)) {
    configWriteAt(mechanism, functionKey(address.bus, address.device, address.function), address.reg, size, value);
    return;
  }
  notify(observers_, {mechanism, address.bus, address.device, address.function, address.reg, size, value, true, false});
}

uint32_t PciHierarchy::peek(const PciAddress& address, unsigned size) {
  // The result holds four bytes, so a refused larger size still reads as 32 one bits.
  if (!validAccess(address, size)) return static_cast<uint32_t>(allOnes(size > 4 ? 4 : size));
  PciFunction* fn = findWired(root_, address.bus, address.device, address.function);
  return fn != nullptr ? fn->configRead(address.reg, size) : static_cast<uint32_t>(allOnes(size));
}

void PciHierarchy::poke(const PciAddress& address, unsigned size, uint32_t value) {
  if (!validAccess(address, size)) return;
  if (PciFunction* fn = findWired(root_, address.bus, address.device, address.function)) {
    fn->configWrite(address.reg, size, value);
    // Advances even if the function ignored the write, so no remembered route outlives a header
    // change made by the backdoor.
    headerWritten(address.reg);
  }
}

void PciHierarchy::addObserver(PciConfigObserver& observer) {
  // The register range is copied here, so a later change in what the observer would answer has no
  // effect until it is added again.
  const Watcher watcher{&observer, observer.watchedRegisters()};
  observers_.push_back(watcher);
  if (observer.seesReads()) readObservers_.push_back(watcher);
  watchRegisters();
  generation_.advance();  // remembered page routes name the watchers
}

void PciHierarchy::watchRegisters() {
  // First above last means empty, which is the starting point for the union.
  watchedWrites_ = {1, 0};
  for (const Watcher& watcher : observers_) {
    if (watcher.registers.first > watcher.registers.last) continue;
    if (watchedWrites_.first > watchedWrites_.last) {
      watchedWrites_ = watcher.registers;
      continue;
    }
    // The union also covers the gaps: 0x04-0x05 and 0x40-0x43 give 0x04-0x43. A write to 0x10 then
    // takes the slow path, where notify finds nobody to show it to.
    watchedWrites_.first = std::min(watchedWrites_.first, watcher.registers.first);
    watchedWrites_.last = std::max(watchedWrites_.last, watcher.registers.last);
  }
}

void PciHierarchy::removeObserver(PciConfigObserver& observer) {
  // Matches by address, so an observer added twice loses both entries, and one that was never
  // added changes neither list.
  auto same = [&](const Watcher& watcher) { return watcher.observer == &observer; };
  observers_.erase(std::remove_if(observers_.begin(), observers_.end(), same), observers_.end());
  readObservers_.erase(std::remove_if(readObservers_.begin(), readObservers_.end(), same), readObservers_.end());
  // The union cannot be shrunk by taking one range out, so it is rebuilt from the watchers that
  // remain.
  watchRegisters();
  generation_.advance();
}

void PciHierarchy::notify(const std::vector<Watcher>& watchers, const PciConfigCycle& cycle) {
  for (const Watcher& watcher : watchers) {
    // An observer must not add or remove observers from this call, as that would alter the vector
    // being walked.
    if (watcher.registers.overlaps(cycle.reg, cycle.size)) watcher.observer->onConfigCycle(cycle);
  }
}

IoDevice* PciHierarchy::decodeIo(uint16_t port) {
  DecodeSpan span;
  // The span is dropped here; callers that want to remember the answer use decodeIoSpan.
  return decodeIoOn(root_, port, span);
}

MemoryDevice* PciHierarchy::decodeMemory(uint64_t address) {
  DecodeSpan span;
  return decodeMemoryOn(root_, address, span);
}

IoDevice* PciHierarchy::decodeIoSpan(uint16_t port, DecodeSpan& span) {
  return decodeIoOn(root_, port, span);
}

MemoryDevice* PciHierarchy::decodeMemorySpan(uint64_t address, DecodeSpan& span) {
  return decodeMemoryOn(root_, address, span);
}

}  // namespace tvx::sim
