// Configuration registers as a configuration cycle reaches them: a PCI
// function's 4 KB space (ConfigRegisters), a block of registers a function
// hands its cycles to (PciConfigBlock), and what one 4 KB page of a
// memory-mapped configuration window routes to (ConfigPageRoute), which the
// machine remembers so that an access through the window reaches the
// registers without walking the window and the hierarchy again.
#pragma once

#include <cstdint>

namespace tvx::sim {

inline constexpr uint16_t kPciConfigSize = 0x1000;

// A configuration space: accesses of 1, 2 or 4 bytes at reg (reg + size <=
// 0x1000), little-endian.
class ConfigRegisters {
 public:
  virtual uint32_t configRead(uint16_t reg, unsigned size) = 0;
  virtual void configWrite(uint16_t reg, unsigned size, uint32_t value) = 0;

 protected:
  ~ConfigRegisters() = default;
};

// Registers a function implements in its configuration space, addressed by
// offset from the block's first register. An access that lies wholly inside
// the block arrives whole (read, write), so that a register can tell a
// 32-bit write from byte writes; by default it is carried out a byte at a
// time, lowest register first.
class PciConfigBlock {
 public:
  virtual ~PciConfigBlock() = default;
  virtual uint8_t readByte(uint16_t offset) = 0;
  virtual void writeByte(uint16_t offset, uint8_t value) = 0;
  virtual uint32_t read(uint16_t offset, unsigned size);
  virtual void write(uint16_t offset, unsigned size, uint32_t value);
};

// The registers a function hands to a block: every cycle that lies wholly
// inside first .. end - 1 goes to the block as it came, offset from first
// (none when end is 0).
struct PciRegisterBlock {
  PciConfigBlock* block = nullptr;
  uint16_t first = 0;
  uint16_t end = 0;
  // Whether a cycle of `bytes` (1 to 4) at `reg` lies wholly inside.
  bool holds(uint16_t reg, unsigned bytes) const { return reg >= first && reg + bytes <= end; }
};

// Registers first..last of every function's configuration space (none when
// first > last).
struct PciRegisterRange {
  uint16_t first = 0;
  uint16_t last = kPciConfigSize - 1;
  // Whether a cycle of `size` bytes at `reg` touches one of them (a cycle
  // of no bytes counts as one at `reg`).
  bool overlaps(uint16_t reg, unsigned size) const {
    return first <= last && reg <= last && reg + (size != 0 ? size : 1u) > first;
  }
};

// Where the cycles of one configuration page go while the window's route
// generation stands: the function that claims them (null: none, reads are
// all ones), its register block, and the registers of the block whose
// writes no watcher sees (writesFirst .. writesEnd - 1). The window's own
// path is taken instead for a read while a watcher looks at reads, for any
// other write, and for any access that is not one cycle.
struct ConfigPageRoute {
  ConfigRegisters* function = nullptr;
  PciRegisterBlock block;
  bool readsWatched = true;
  uint16_t writesFirst = 0;
  uint16_t writesEnd = 0;
};

}  // namespace tvx::sim
