// The pieces PCI configuration routing is built from: the address of a
// configuration register, a PCI function as the routing sees it, a bridge,
// and a bus holding functions by device and function number.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/machine/ConfigSpace.h"
#include "sim/machine/Machine.h"

namespace tvx::sim {

inline constexpr uint8_t kPciMaxDevice = 31;
inline constexpr uint8_t kPciMaxFunction = 7;

// A configuration register: bus, device (0-31), function (0-7), register (0-0xFFF).
struct PciAddress {
  uint8_t bus = 0;
  uint8_t device = 0;
  uint8_t function = 0;
  uint16_t reg = 0;
  bool operator==(const PciAddress&) const = default;
};

// One function's configuration space and its decoding of memory and I/O
// cycles by its own BARs.
//
// A function whose decode or routing can change (BARs, command register, bus
// numbers, windows, legacy ranges) calls decodeChanged() whenever it does,
// however the change came about (a cycle, the backdoor, a reset), so that
// the machine forgets the decodes it remembers.
//
// As a BusDecoder it names the device behind the BAR that decodes a port or
// address, if any.
class PciFunction : public ConfigRegisters, public BusDecoder {
 public:
  // The block configRead and configWrite hand the cycles inside it, so that
  // the hierarchy may hand them over itself. A function that changes it
  // calls decodeChanged().
  virtual PciRegisterBlock registerBlock() const { return {}; }

  // What this function decodes or routes may have changed.
  void decodeChanged() {
    if (generation_ != nullptr) generation_->advance();
  }

 private:
  friend class PciBus;
  DecodeGeneration* generation_ = nullptr;  // the hierarchy's, once attached
};

class PciBus;

// A PCI-to-PCI bridge: a function that forwards configuration cycles for its
// bus range and memory and I/O cycles inside its windows to its secondary bus.
class PciBridge : public PciFunction {
 public:
  // The bus range configuration cycles are forwarded for, as programmed.
  virtual uint8_t secondaryBusNumber() const = 0;
  virtual uint8_t subordinateBusNumber() const = 0;
  // Whether a memory or I/O cycle at this port or address goes to the
  // secondary bus.
  virtual bool forwardsIo(uint16_t port) const = 0;
  virtual bool forwardsMemory(uint64_t address) const = 0;
  // The same, narrowing `span` (DecodeSpan); the default knows only the
  // address itself.
  virtual bool forwardsIoSpan(uint16_t port, DecodeSpan& span) const {
    span.only(port);
    return forwardsIo(port);
  }
  virtual bool forwardsMemorySpan(uint64_t address, DecodeSpan& span) const {
    span.only(address);
    return forwardsMemory(address);
  }
  // The functions behind the bridge.
  virtual PciBus& secondaryBus() = 0;
};

// The functions on one bus. wiredNumber is the number the backdoor names this
// bus by (bus 0 for the root bus), whatever the bridges above it are
// programmed to; configuration cycles reach it only by the programmed numbers.
class PciBus {
 public:
  struct Slot {
    uint8_t device;
    uint8_t function;
    PciFunction* target;
    PciBridge* bridge;  // the same object when the function is a bridge, else null
  };

  explicit PciBus(uint8_t wiredNumber) : wiredNumber_(wiredNumber) {}
  PciBus(const PciBus&) = delete;
  PciBus& operator=(const PciBus&) = delete;

  // The number the backdoor names this bus by.
  uint8_t wiredNumber() const { return wiredNumber_; }

  // Puts a function (or a bridge) at device/function; the object must
  // outlive the bus. Throws std::invalid_argument for a taken or invalid slot.
  void attach(uint8_t device, uint8_t function, PciFunction& fn);
  void attach(uint8_t device, uint8_t function, PciBridge& bridge);

  // The function at device/function, or null when there is none.
  PciFunction* find(uint8_t device, uint8_t function) const;
  // Every attached function, in the order attached (the decode order).
  const std::vector<Slot>& slots() const { return slots_; }

  // The counter this bus, the functions on it and the buses behind its
  // bridges advance when their decode changes (the hierarchy's); attaching a
  // function advances it too.
  void setGeneration(DecodeGeneration* generation);

 private:
  void add(uint8_t device, uint8_t function, PciFunction& fn, PciBridge* bridge);

  uint8_t wiredNumber_;
  std::vector<Slot> slots_;
  DecodeGeneration* generation_ = nullptr;
};

}  // namespace tvx::sim
