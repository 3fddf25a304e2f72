// The PCI hierarchy below the host: bus 0, the bridges on it and the buses
// behind them. It routes configuration cycles from either mechanism (the
// 0xCF8/0xCFC host bridge or the PCI Express window) by the bridges'
// programmed bus numbers, and decodes memory and I/O cycles by the
// functions' BARs and the bridges' windows (as a Machine dynamic decoder).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "sim/machine/ByteLanes.h"
#include "sim/machine/Machine.h"
#include "sim/machine/PciBus.h"

namespace tvx::sim {

enum class PciConfigMechanism : uint8_t { Cf8, Ecam };
const char* pciConfigMechanismName(PciConfigMechanism mechanism);

// One configuration cycle as it went out on the hierarchy.
struct PciConfigCycle {
  PciConfigMechanism mechanism;
  uint8_t bus;
  uint8_t device;
  uint8_t function;
  uint16_t reg;
  unsigned size;   // 1, 2 or 4
  uint32_t value;  // read or written
  bool isWrite;
  bool claimed;  // a function answered; an unclaimed read returned all ones
};

class PciConfigObserver {
 public:
  virtual ~PciConfigObserver() = default;
  virtual void onConfigCycle(const PciConfigCycle& cycle) = 0;
  // Whether the observer looks at reads (asked once, when it is added); one
  // that does not is shown the writes only.
  virtual bool seesReads() const { return true; }
  // The registers whose cycles the observer looks at (asked once, when it
  // is added); it is shown only the cycles that touch one of them.
  virtual PciRegisterRange watchedRegisters() const { return {}; }
};

class PciHierarchy : public DynamicDecoder {
 public:
  PciHierarchy() { root_.setGeneration(&generation_); }
  PciHierarchy(const PciHierarchy&) = delete;
  PciHierarchy& operator=(const PciHierarchy&) = delete;

  // Bus 0, where the platform's functions and bridges are attached.
  PciBus& rootBus() { return root_; }

  // A configuration cycle of size 1, 2 or 4 (address.reg + size <= 0x1000).
  // A cycle nobody claims reads all ones and its write is dropped. Observers
  // see every cycle.
  uint32_t configRead(PciConfigMechanism mechanism, const PciAddress& address, unsigned size);
  void configWrite(PciConfigMechanism mechanism, const PciAddress& address, unsigned size, uint32_t value);

  // The same for a cycle the mechanism has already checked (size 1, 2 or 4,
  // reg + size <= 0x1000), naming its function by key: bus << 8 | device
  // << 3 | function, the bits both mechanisms carry in that order.
  uint32_t configReadAt(PciConfigMechanism mechanism, uint16_t key, uint16_t reg, unsigned size);
  void configWriteAt(PciConfigMechanism mechanism, uint16_t key, uint16_t reg, unsigned size, uint32_t value);
  static constexpr uint16_t functionKey(uint8_t bus, uint8_t device, uint8_t function) {
    return static_cast<uint16_t>(bus << 8 | device << 3 | function);
  }

  // The function a configuration cycle to bus/device/function reaches with
  // the bridges as programmed now, or null. The last few answers are
  // remembered until the generation moves.
  PciFunction* route(uint8_t bus, uint8_t device, uint8_t function) {
    if (device > kPciMaxDevice || function > kPciMaxFunction) return nullptr;
    return routeKey(functionKey(bus, device, function));
  }

  // What a configuration cycle to the function with key `key` reaches
  // while the generation stands, as configReadAt and configWriteAt carry it
  // (ConfigPageRoute): the routed function, its register block, whether
  // watchers see reads, and the registers whose writes they see.
  ConfigPageRoute routeOfPage(uint16_t key);

  // Backdoor access to a function's configuration register, naming the bus
  // by its wired number (PciBus::wiredNumber), independent of how the bridges
  // are programmed. Not observed. An absent function reads all ones and
  // ignores the write.
  uint32_t peek(const PciAddress& address, unsigned size);
  void poke(const PciAddress& address, unsigned size, uint32_t value);

  // Observers are called for each cycle, in the order added.
  void addObserver(PciConfigObserver& observer);
  void removeObserver(PciConfigObserver& observer);

  // Memory and I/O decode: the functions of bus 0 by their BARs, and through
  // each bridge that forwards the cycle, the functions behind it.
  IoDevice* decodeIo(uint16_t port) override;
  MemoryDevice* decodeMemory(uint64_t address) override;
  IoDevice* decodeIoSpan(uint16_t port, DecodeSpan& span) override;
  MemoryDevice* decodeMemorySpan(uint64_t address, DecodeSpan& span) override;

  // Advanced by every function below when its decode or routing changes, by
  // attaching a function, by any write to a standard header register
  // (below 0x40) through a cycle or the backdoor, and by adding or removing
  // an observer.
  const DecodeGeneration* generation() const override { return &generation_; }

 private:
  struct RememberedRoute {
    uint64_t generation = ~uint64_t{0};  // never the counter's value: empty
    uint16_t key = 0;                    // bus, device, function
    PciFunction* function = nullptr;
    PciRegisterBlock block;  // the function's, taken with the route
  };

  struct Watcher {
    PciConfigObserver* observer;
    PciRegisterRange registers;
  };

  static bool validAccess(const PciAddress& address, unsigned size) {
    return (size == 1 || size == 2 || size == 4) && address.reg + size <= kPciConfigSize &&
           address.device <= kPciMaxDevice && address.function <= kPciMaxFunction;
  }
  // The remembered route of `key`, if it stands.
  const RememberedRoute* remembered(uint16_t key) const {
    const RememberedRoute& entry = routes_[key % routes_.size()];
    return entry.generation == generation_.value() && entry.key == key ? &entry : nullptr;
  }
  PciFunction* routeKey(uint16_t key) {
    const RememberedRoute* entry = remembered(key);
    return entry != nullptr ? entry->function : routeAgain(key);
  }
  [[gnu::noinline]] PciFunction* routeAgain(uint16_t key);
  // A cycle off the fast path: a route not remembered, or watchers to show.
  [[gnu::noinline]] uint32_t configReadSlowly(PciConfigMechanism mechanism, uint16_t key, uint16_t reg, unsigned size);
  [[gnu::noinline]] void configWriteSlowly(PciConfigMechanism mechanism, uint16_t key, uint16_t reg, unsigned size,
                                           uint32_t value);
  static PciConfigCycle cycle(PciConfigMechanism mechanism, uint16_t key, uint16_t reg, unsigned size, uint32_t value,
                              bool isWrite, bool claimed) {
    return {mechanism,
            static_cast<uint8_t>(key >> 8),
            static_cast<uint8_t>(key >> 3 & kPciMaxDevice),
            static_cast<uint8_t>(key & kPciMaxFunction),
            reg,
            size,
            value,
            isWrite,
            claimed};
  }
  // Recomputes watchedWrites_.
  void watchRegisters();
  // Shows the cycle to each watcher of a register it touches.
  static void notify(const std::vector<Watcher>& watchers, const PciConfigCycle& cycle);
  void headerWritten(uint16_t reg) {
    if (reg < kHeaderEnd) generation_.advance();
  }

  static constexpr uint16_t kHeaderEnd = 0x40;

  DecodeGeneration generation_;
  PciBus root_{0};
  std::array<RememberedRoute, 8> routes_{};
  std::vector<Watcher> observers_;
  std::vector<Watcher> readObservers_;  // those that see reads, in the same order
  // The registers some watcher looks at, from the lowest to the highest
  // (empty without watchers): a write outside them is shown to nobody.
  PciRegisterRange watchedWrites_{1, 0};
};

// A cycle's fast path is inlined into the mechanisms that issue it: a
// remembered route and the function's register, a tail call, when no watcher
// needs to see the cycle; anything else goes the slow way. A cycle inside
// the function's register block goes to the block, as the function would
// pass it on.
inline uint32_t PciHierarchy::configReadAt(PciConfigMechanism mechanism, uint16_t key, uint16_t reg, unsigned size) {
  const RememberedRoute* entry = remembered(key);
  if (entry != nullptr && readObservers_.empty()) [[likely]] {
    if (entry->block.holds(reg, size)) {
      return entry->block.block->read(static_cast<uint16_t>(reg - entry->block.first), size);
    }
    return entry->function != nullptr ? entry->function->configRead(reg, size) : static_cast<uint32_t>(allOnes(size));
  }
  return configReadSlowly(mechanism, key, reg, size);
}

inline void PciHierarchy::configWriteAt(PciConfigMechanism mechanism, uint16_t key, uint16_t reg, unsigned size,
                                        uint32_t value) {
  const RememberedRoute* entry = remembered(key);
  if (entry != nullptr && !watchedWrites_.overlaps(reg, size)) [[likely]] {
    if (entry->function == nullptr) return;
    // The counter moves for a header write whatever the function makes of
    // it; nothing routes while the function takes the write.
    headerWritten(reg);
    if (entry->block.holds(reg, size)) {
      entry->block.block->write(static_cast<uint16_t>(reg - entry->block.first), size, value);
      return;
    }
    entry->function->configWrite(reg, size, value);
    return;
  }
  configWriteSlowly(mechanism, key, reg, size, value);
}

}  // namespace tvx::sim
