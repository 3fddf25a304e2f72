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
  if (target == number) return bus.find(device, function);
  for (const PciBus::Slot& slot : bus.slots()) {
    if (slot.bridge == nullptr) continue;
    const uint8_t secondary = slot.bridge->secondaryBusNumber();
    if (secondary <= target && target <= slot.bridge->subordinateBusNumber()) {
      return routeOn(slot.bridge->secondaryBus(), secondary, target, device, function);
    }
  }
  return nullptr;
}

PciFunction* findWired(const PciBus& bus, uint8_t target, uint8_t device, uint8_t function) {
  if (bus.wiredNumber() == target) return bus.find(device, function);
  for (const PciBus::Slot& slot : bus.slots()) {
    if (slot.bridge == nullptr) continue;
    if (PciFunction* fn = findWired(slot.bridge->secondaryBus(), target, device, function)) return fn;
  }
  return nullptr;
}

bool validAccess(const PciAddress& address, unsigned size) {
  return (size == 1 || size == 2 || size == 4) && address.reg + size <= kPciConfigSize &&
         address.device <= kPciMaxDevice && address.function <= kPciMaxFunction;
}

// The first function in slot order that claims the cycle, on this bus or
// behind a bridge that forwards it; every function and window asked narrows
// the span.
IoDevice* decodeIoOn(const PciBus& bus, uint16_t port, DecodeSpan& span) {
  for (const PciBus::Slot& slot : bus.slots()) {
    if (IoDevice* device = slot.target->decodeIoSpan(port, span)) return device;
    if (slot.bridge != nullptr && slot.bridge->forwardsIoSpan(port, span)) {
      if (IoDevice* device = decodeIoOn(slot.bridge->secondaryBus(), port, span)) return device;
    }
  }
  return nullptr;
}

MemoryDevice* decodeMemoryOn(const PciBus& bus, uint64_t address, DecodeSpan& span) {
  for (const PciBus::Slot& slot : bus.slots()) {
    if (MemoryDevice* device = slot.target->decodeMemorySpan(address, span)) return device;
    if (slot.bridge != nullptr && slot.bridge->forwardsMemorySpan(address, span)) {
      if (MemoryDevice* device = decodeMemoryOn(slot.bridge->secondaryBus(), address, span)) return device;
    }
  }
  return nullptr;
}

constexpr uint16_t kHeaderEnd = 0x40;

}  // namespace

PciFunction* PciHierarchy::route(uint8_t bus, uint8_t device, uint8_t function) {
  if (device > kPciMaxDevice || function > kPciMaxFunction) return nullptr;
  const auto key = static_cast<uint16_t>(bus << 8 | device << 3 | function);
  RememberedRoute& remembered = routes_[key % routes_.size()];
  if (remembered.generation == generation_.value() && remembered.key == key) return remembered.function;
  PciFunction* found = routeOn(root_, 0, bus, device, function);
  remembered = {generation_.value(), key, found};
  return found;
}

void PciHierarchy::headerWritten(uint16_t reg) {
  if (reg < kHeaderEnd) generation_.advance();
}

uint32_t PciHierarchy::configRead(PciConfigMechanism mechanism, const PciAddress& address, unsigned size) {
  PciFunction* fn = validAccess(address, size) ? route(address.bus, address.device, address.function) : nullptr;
  const uint32_t value = fn != nullptr ? fn->configRead(address.reg, size) : static_cast<uint32_t>(allOnes(size));
  if (!readObservers_.empty()) {
    notify(readObservers_,
           {mechanism, address.bus, address.device, address.function, address.reg, size, value, false, fn != nullptr});
  }
  return value;
}

void PciHierarchy::configWrite(PciConfigMechanism mechanism, const PciAddress& address, unsigned size, uint32_t value) {
  PciFunction* fn = validAccess(address, size) ? route(address.bus, address.device, address.function) : nullptr;
  notify(observers_,
         {mechanism, address.bus, address.device, address.function, address.reg, size, value, true, fn != nullptr});
  if (fn != nullptr) {
    fn->configWrite(address.reg, size, value);
    headerWritten(address.reg);
  }
}

uint32_t PciHierarchy::peek(const PciAddress& address, unsigned size) {
  if (!validAccess(address, size)) return static_cast<uint32_t>(allOnes(size > 4 ? 4 : size));
  PciFunction* fn = findWired(root_, address.bus, address.device, address.function);
  return fn != nullptr ? fn->configRead(address.reg, size) : static_cast<uint32_t>(allOnes(size));
}

void PciHierarchy::poke(const PciAddress& address, unsigned size, uint32_t value) {
  if (!validAccess(address, size)) return;
  if (PciFunction* fn = findWired(root_, address.bus, address.device, address.function)) {
    fn->configWrite(address.reg, size, value);
    headerWritten(address.reg);
  }
}

void PciHierarchy::addObserver(PciConfigObserver& observer) {
  observers_.push_back(&observer);
  if (observer.seesReads()) readObservers_.push_back(&observer);
}

void PciHierarchy::removeObserver(PciConfigObserver& observer) {
  observers_.erase(std::remove(observers_.begin(), observers_.end(), &observer), observers_.end());
  readObservers_.erase(std::remove(readObservers_.begin(), readObservers_.end(), &observer), readObservers_.end());
}

void PciHierarchy::notify(const std::vector<PciConfigObserver*>& observers, const PciConfigCycle& cycle) {
  for (PciConfigObserver* observer : observers) observer->onConfigCycle(cycle);
}

IoDevice* PciHierarchy::decodeIo(uint16_t port) {
  DecodeSpan span;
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
