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

IoDevice* decodeIoOn(const PciBus& bus, uint16_t port) {
  for (const PciBus::Slot& slot : bus.slots()) {
    if (IoDevice* device = slot.target->decodeIo(port)) return device;
    if (slot.bridge != nullptr && slot.bridge->forwardsIo(port)) {
      if (IoDevice* device = decodeIoOn(slot.bridge->secondaryBus(), port)) return device;
    }
  }
  return nullptr;
}

MemoryDevice* decodeMemoryOn(const PciBus& bus, uint64_t address) {
  for (const PciBus::Slot& slot : bus.slots()) {
    if (MemoryDevice* device = slot.target->decodeMemory(address)) return device;
    if (slot.bridge != nullptr && slot.bridge->forwardsMemory(address)) {
      if (MemoryDevice* device = decodeMemoryOn(slot.bridge->secondaryBus(), address)) return device;
    }
  }
  return nullptr;
}

}  // namespace

PciFunction* PciHierarchy::route(uint8_t bus, uint8_t device, uint8_t function) {
  if (device > kPciMaxDevice || function > kPciMaxFunction) return nullptr;
  return routeOn(root_, 0, bus, device, function);
}

uint32_t PciHierarchy::configRead(PciConfigMechanism mechanism, const PciAddress& address, unsigned size) {
  PciFunction* fn = validAccess(address, size) ? route(address.bus, address.device, address.function) : nullptr;
  const uint32_t value = fn != nullptr ? fn->configRead(address.reg, size) : static_cast<uint32_t>(allOnes(size));
  notify({mechanism, address.bus, address.device, address.function, address.reg, size, value, false, fn != nullptr});
  return value;
}

void PciHierarchy::configWrite(PciConfigMechanism mechanism, const PciAddress& address, unsigned size, uint32_t value) {
  PciFunction* fn = validAccess(address, size) ? route(address.bus, address.device, address.function) : nullptr;
  notify({mechanism, address.bus, address.device, address.function, address.reg, size, value, true, fn != nullptr});
  if (fn != nullptr) fn->configWrite(address.reg, size, value);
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
  }
}

void PciHierarchy::addObserver(PciConfigObserver& observer) {
  observers_.push_back(&observer);
}

void PciHierarchy::removeObserver(PciConfigObserver& observer) {
  observers_.erase(std::remove(observers_.begin(), observers_.end(), &observer), observers_.end());
}

void PciHierarchy::notify(const PciConfigCycle& cycle) {
  for (PciConfigObserver* observer : observers_) observer->onConfigCycle(cycle);
}

IoDevice* PciHierarchy::decodeIo(uint16_t port) {
  return decodeIoOn(root_, port);
}

MemoryDevice* PciHierarchy::decodeMemory(uint64_t address) {
  return decodeMemoryOn(root_, address);
}

}  // namespace tvx::sim
