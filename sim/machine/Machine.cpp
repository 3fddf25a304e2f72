// Bus dispatch, the virtual clock and access accounting.
#include "sim/machine/Machine.h"
#include "sim/machine/ByteLanes.h"

#include <algorithm>
#include <string>

#include "sim/machine/BootEnded.h"

namespace tvx::sim {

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

uint64_t AccessCounts::total() const {
  uint64_t sum = 0;
  for (uint64_t n : byKind) sum += n;
  return sum;
}

Machine::Machine(MachineLimits limits) : limits_(limits) {}

void Machine::count(const Access& access) {
  ++counts_.byKind[static_cast<std::size_t>(access.kind)];
  for (AccessObserver* observer : observers_) observer->onAccess(access);
  if (counts_.total() > limits_.accessBudget) {
    throw BootEnded(BootOutcome::Hang,
                    "access budget of " + std::to_string(limits_.accessBudget) + " accesses exhausted");
  }
}

IoDevice* Machine::findIo(uint16_t port) {
  for (const IoRange& range : ioRanges_) {
    if (port >= range.first && port <= range.last) return range.device;
  }
  for (DynamicDecoder* decoder : decoders_) {
    if (IoDevice* device = decoder->decodeIo(port)) return device;
  }
  return nullptr;
}

MemoryDevice* Machine::findMemory(uint64_t address) {
  for (const MemoryRange& range : memoryRanges_) {
    if (address >= range.first && address <= range.last) return range.device;
  }
  for (DynamicDecoder* decoder : decoders_) {
    if (MemoryDevice* device = decoder->decodeMemory(address)) return device;
  }
  return nullptr;
}

uint32_t Machine::ioRead(uint16_t port, unsigned size) {
  IoDevice* device = findIo(port);
  const uint32_t value = device != nullptr ? device->ioRead(port, size) : static_cast<uint32_t>(allOnes(size));
  count({AccessKind::IoRead, port, size, value, false});
  return value;
}

void Machine::ioWrite(uint16_t port, unsigned size, uint32_t value) {
  count({AccessKind::IoWrite, port, size, value, false});
  if (IoDevice* device = findIo(port)) device->ioWrite(port, size, value);
}

uint64_t Machine::memRead(uint64_t address, unsigned size) {
  MemoryDevice* device = findMemory(address);
  const uint64_t value = device != nullptr ? device->memRead(address, size) : allOnes(size);
  count({AccessKind::MemoryRead, address, size, value, false});
  return value;
}

void Machine::memWrite(uint64_t address, unsigned size, uint64_t value) {
  count({AccessKind::MemoryWrite, address, size, value, false});
  if (MemoryDevice* device = findMemory(address)) device->memWrite(address, size, value);
}

void Machine::memReadBlock(uint64_t address, std::span<uint8_t> out) {
  for (std::size_t i = 0; i < out.size(); ++i) {
    MemoryDevice* device = findMemory(address + i);
    out[i] = device != nullptr ? static_cast<uint8_t>(device->memRead(address + i, 1)) : 0xFF;
  }
  count({AccessKind::MemoryRead, address, static_cast<uint32_t>(out.size()), 0, true});
}

void Machine::memWriteBlock(uint64_t address, std::span<const uint8_t> in) {
  count({AccessKind::MemoryWrite, address, static_cast<uint32_t>(in.size()), 0, true});
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (MemoryDevice* device = findMemory(address + i)) device->memWrite(address + i, 1, in[i]);
  }
}

void Machine::advanceMicroseconds(uint64_t microseconds) {
  now_ += microseconds;
  if (now_ > limits_.timeLimitMicroseconds) {
    throw BootEnded(BootOutcome::Hang,
                    "virtual time passed the limit of " + std::to_string(limits_.timeLimitMicroseconds) + " us");
  }
}

uint64_t Machine::nowMicroseconds() const {
  return now_;
}
const AccessCounts& Machine::accessCounts() const {
  return counts_;
}
const MachineLimits& Machine::limits() const {
  return limits_;
}

void Machine::addObserver(AccessObserver& observer) {
  observers_.push_back(&observer);
}

void Machine::removeObserver(AccessObserver& observer) {
  observers_.erase(std::remove(observers_.begin(), observers_.end(), &observer), observers_.end());
}

void Machine::mapIo(uint16_t first, uint16_t last, IoDevice& device) {
  ioRanges_.push_back({first, last, &device});
}

void Machine::mapMemory(uint64_t first, uint64_t last, MemoryDevice& device) {
  memoryRanges_.push_back({first, last, &device});
}

void Machine::addDynamicDecoder(DynamicDecoder& decoder) {
  decoders_.push_back(&decoder);
}

}  // namespace tvx::sim
