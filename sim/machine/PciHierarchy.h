// The PCI hierarchy below the host: bus 0, the bridges on it and the buses
// behind them. It routes configuration cycles from either mechanism (the
// 0xCF8/0xCFC host bridge or the PCI Express window) by the bridges'
// programmed bus numbers, and decodes memory and I/O cycles by the
// functions' BARs and the bridges' windows (as a Machine dynamic decoder).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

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

  // The function a configuration cycle to bus/device/function reaches with
  // the bridges as programmed now, or null. The last few answers are
  // remembered until the generation moves.
  PciFunction* route(uint8_t bus, uint8_t device, uint8_t function);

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
  // attaching a function, and by any write to a standard header register
  // (below 0x40) through a cycle or the backdoor.
  const DecodeGeneration* generation() const override { return &generation_; }

 private:
  struct RememberedRoute {
    uint64_t generation = ~uint64_t{0};  // never the counter's value: empty
    uint16_t key = 0;                    // bus, device, function
    PciFunction* function = nullptr;
  };

  void notify(const std::vector<PciConfigObserver*>& observers, const PciConfigCycle& cycle);
  void headerWritten(uint16_t reg);

  DecodeGeneration generation_;
  PciBus root_{0};
  std::array<RememberedRoute, 8> routes_{};
  std::vector<PciConfigObserver*> observers_;
  std::vector<PciConfigObserver*> readObservers_;  // those that see reads, in the same order
};

}  // namespace tvx::sim
