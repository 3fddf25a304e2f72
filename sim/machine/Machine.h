// The simulated machine as the processor sees it: an I/O port space, a
// physical memory space, a virtual clock, and the accounting of every access.
//
// Every access the firmware (or another simulated PEI module) makes goes
// through ioRead/ioWrite/memRead/memWrite or the block copies, so observers
// see all of them in order and the limits catch a boot that runs away.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tvx::sim {

enum class AccessKind : uint8_t { IoRead, IoWrite, MemoryRead, MemoryWrite };
inline constexpr std::size_t kAccessKindCount = 4;
const char* accessKindName(AccessKind kind);

// One access as the processor issued it.
struct Access {
  AccessKind kind;
  uint64_t address;  // port number or physical address
  uint32_t size;     // bytes: 1, 2, 4 or 8; for a block copy, its length
  uint64_t value;    // the value read or written; 0 for a block copy
  bool block;        // a block copy between memory and an ordinary buffer
};

class AccessObserver {
 public:
  virtual ~AccessObserver() = default;
  virtual void onAccess(const Access& access) = 0;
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
};

// Decodes addresses that move at run time (PCI BARs behind bridges): asked
// for every access that no fixed range claims.
class DynamicDecoder {
 public:
  virtual ~DynamicDecoder() = default;
  virtual IoDevice* decodeIo(uint16_t port) = 0;
  virtual MemoryDevice* decodeMemory(uint64_t address) = 0;
};

class Machine {
 public:
  explicit Machine(MachineLimits limits = {});
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // Processor accesses. An unclaimed read returns all ones; an unclaimed
  // write is dropped.
  uint32_t ioRead(uint16_t port, unsigned size);
  void ioWrite(uint16_t port, unsigned size, uint32_t value);
  uint64_t memRead(uint64_t address, unsigned size);
  void memWrite(uint64_t address, unsigned size, uint64_t value);
  // A memory copy between a memory-mapped window and an ordinary buffer:
  // counted as one access, carried out byte by byte.
  void memReadBlock(uint64_t address, std::span<uint8_t> out);
  void memWriteBlock(uint64_t address, std::span<const uint8_t> in);

  // Virtual time; advancing past the limit ends the boot as a hang.
  void advanceMicroseconds(uint64_t microseconds);
  uint64_t nowMicroseconds() const;

  const AccessCounts& accessCounts() const;
  const MachineLimits& limits() const;

  void addObserver(AccessObserver& observer);
  void removeObserver(AccessObserver& observer);

  // Wiring. Fixed ranges are looked up first, then the dynamic decoders in
  // the order they were added.
  void mapIo(uint16_t first, uint16_t last, IoDevice& device);
  void mapMemory(uint64_t first, uint64_t last, MemoryDevice& device);
  void addDynamicDecoder(DynamicDecoder& decoder);

 private:
  struct IoRange {
    uint16_t first, last;
    IoDevice* device;
  };
  struct MemoryRange {
    uint64_t first, last;
    MemoryDevice* device;
  };

  void count(const Access& access);
  [[noreturn]] void budgetExhausted() const;
  IoDevice* findIo(uint16_t port);
  MemoryDevice* findMemory(uint64_t address);

  MachineLimits limits_;
  uint64_t now_ = 0;
  AccessCounts counts_;
  std::vector<AccessObserver*> observers_;
  std::vector<IoRange> ioRanges_;
  std::vector<MemoryRange> memoryRanges_;
  std::vector<DynamicDecoder*> decoders_;
};

}  // namespace tvx::sim
