// Slots of a PCI bus.
#include "sim/machine/PciBus.h"

#include <stdexcept>

namespace tvx::sim {

void PciBus::attach(uint8_t device, uint8_t function, PciFunction& fn) {
  add(device, function, fn, nullptr);
}

void PciBus::attach(uint8_t device, uint8_t function, PciBridge& bridge) {
  add(device, function, bridge, &bridge);
}

void PciBus::add(uint8_t device, uint8_t function, PciFunction& fn, PciBridge* bridge) {
  if (device > kPciMaxDevice || function > kPciMaxFunction) {
    throw std::invalid_argument("PCI slot out of range");
  }
  // Both checks throw before anything is stored, so a failed attach leaves the bus as it was.
  if (find(device, function) != nullptr) throw std::invalid_argument("PCI slot already taken");
  slots_.push_back({device, function, &fn, bridge});
  fn.generation_ = generation_;
  // A bridge may arrive with functions already behind it; this hands the counter to its whole
  // subtree, so the tree can be built in any order.
  if (bridge != nullptr) bridge->secondaryBus().setGeneration(generation_);
  // Needs generation_ set above. On a bus that has no counter yet this does nothing, and the
  // advance at the end of setGeneration covers the functions attached so far.
  fn.decodeChanged();
}

void PciBus::setGeneration(DecodeGeneration* generation) {
  generation_ = generation;
  for (const Slot& slot : slots_) {
    slot.target->generation_ = generation;
    if (slot.bridge != nullptr) slot.bridge->secondaryBus().setGeneration(generation);
  }
  if (generation_ != nullptr) generation_->advance();
}

PciFunction* PciBus::find(uint8_t device, uint8_t function) const {
  for (const Slot& slot : slots_) {
    if (slot.device == device && slot.function == function) return slot.target;
  }
  return nullptr;
}

}  // namespace tvx::sim
