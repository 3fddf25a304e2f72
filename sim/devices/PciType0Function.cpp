// Type 0 configuration header, BAR sizing and BAR decoding.
#include "sim/devices/PciType0Function.h"
#include "sim/machine/ByteLanes.h"

#include <stdexcept>

namespace tvx::sim {

namespace {

constexpr uint16_t kIdentifier = 0x00;
constexpr uint16_t kClassRevision = 0x08;
constexpr uint16_t kHeaderType = 0x0E;
// One past the last BAR register: 0x10 + 4 * 6 = 0x28.
constexpr uint16_t kBarEnd = PciType0Function::kBar0 + 4 * PciType0Function::kBarCount;
constexpr uint32_t kRomEnable = 0x1;
// Keeps address bits 31-11, the 2 KB granularity that the smallest accepted ROM needs, and so
// drops the enable bit.
constexpr uint32_t kRomAddressMask = 0xFFFFF800;
constexpr uint32_t kIoFlag = 0x1;
constexpr uint16_t kHeaderEnd = 0x40;

// Zero needs its own test, because 0 & (0 - 1) is also 0 and would pass as a power of two.
bool isPowerOfTwo(uint32_t value) {
  return value != 0 && (value & (value - 1)) == 0;
}

uint8_t byteOf(uint32_t value, unsigned index) {
  return static_cast<uint8_t>(value >> (8 * index));
}

// Replaces one byte and keeps the other three: withByte(0x11223344, 1, 0xAA) gives 0x1122AA44.
uint32_t withByte(uint32_t value, unsigned index, uint8_t byte) {
  const unsigned shift = 8 * index;
  return (value & ~(uint32_t{0xFF} << shift)) | (uint32_t{byte} << shift);
}

bool is64BitMemory(const BarLayout& bar) {
  return bar.kind == BarLayout::Kind::Memory && (bar.flags & kBarTypeMask) == kBarFlags64Bit;
}

// Rejects layouts that the mask arithmetic below can't express: ~(size - 1) is a valid address
// mask only for a power of two. The minimum sizes keep a BAR's address bits clear of its flag
// bits, the low two for I/O and the low four for memory.
void checkHardware(const AsicFunctionLayout& hardware) {
  for (std::size_t i = 0; i < hardware.bars.size(); ++i) {
    const BarLayout& bar = hardware.bars[i];
    if (bar.kind == BarLayout::Kind::None) continue;
    const uint32_t least = bar.kind == BarLayout::Kind::Io ? 4 : 16;
    if (!isPowerOfTwo(bar.size) || bar.size < least) throw std::invalid_argument("BAR size must be a power of two");
    // The last BAR has no successor, so the index is tested before bars[i + 1] is read.
    // assignedBase relies on this check when it reads the register after a 64-bit BAR without a
    // bounds test.
    if (is64BitMemory(bar) && (i + 1 == hardware.bars.size() || hardware.bars[i + 1].kind != BarLayout::Kind::None)) {
      throw std::invalid_argument("a 64-bit memory BAR needs the next BAR, unimplemented, for its upper half");
    }
  }
  // A size of 0 means the function has no option ROM and is accepted.
  if (hardware.romSize != 0 && (!isPowerOfTwo(hardware.romSize) || hardware.romSize < 0x800)) {
    throw std::invalid_argument("option-ROM size must be a power of two of at least 2 KB");
  }
  if (hardware.ioDecodeBits != 16 && hardware.ioDecodeBits != 32) {
    throw std::invalid_argument("I/O decode must be 16 or 32 bits");
  }
}

}  // namespace

// The layout is checked before reset derives any mask or base from it. The windows hold a pointer
// back to this object, so its address has to stay fixed.
PciType0Function::PciType0Function(const AsicFunctionLayout& hardware, bool multiFunction)
    : hardware_(hardware), headerType_(multiFunction ? 0x80 : 0x00) {
  checkHardware(hardware_);
  for (unsigned i = 0; i < kBarCount; ++i) windows_[i].bind(*this, i);
  reset();
}

// Clearing the configuration bytes also clears the command register, which turns decoding off. The
// BAR registers restart with their type flags alone, and the bases are recomputed only after that.
// Handlers, the legacy decoder and the register block stay attached, and this does not reset their
// state.
void PciType0Function::reset() {
  config_.fill(0);
  bars_.fill(0);
  for (unsigned i = 0; i < kBarCount; ++i) {
    bars_[i] = barFlags(i);
    storage_[i].reset();
  }
  rom_ = 0;
  refreshBases();
  decodeChanged();
}

bool PciType0Function::isUpperHalf(unsigned bar) const {
  return bar > 0 && is64BitMemory(hardware_.bars[bar - 1]);
}

// The writable bits of a BAR register, which is how software finds its size. A 4 KB memory BAR has
// mask 0xFFFFF000, so after a write of all ones it reads 0xFFFFF000 plus its flags. A 256-byte I/O
// BAR with 16-bit decode has mask 0x0000FF00 and reads 0x0000FF01. An unimplemented BAR has mask 0
// and stays 0.
uint32_t PciType0Function::barMask(unsigned bar) const {
  const BarLayout& built = hardware_.bars[bar];
  switch (built.kind) {
    case BarLayout::Kind::None:
      // The upper half of a 64-bit BAR below 4 GB in size: every bit is an
      // address bit.
      return isUpperHalf(bar) ? 0xFFFFFFFF : 0;
    case BarLayout::Kind::Io: {
      const uint32_t decoded = hardware_.ioDecodeBits == 16 ? 0x0000FFFF : 0xFFFFFFFF;
      return ~(built.size - 1) & ~uint32_t{0x3} & decoded;
    }
    case BarLayout::Kind::Memory:
      return ~(built.size - 1) & ~uint32_t{0xF};
  }
  return 0;
}

uint32_t PciType0Function::barFlags(unsigned bar) const {
  const BarLayout& built = hardware_.bars[bar];
  switch (built.kind) {
    case BarLayout::Kind::None:
      return 0;
    case BarLayout::Kind::Io:
      return kIoFlag;
    case BarLayout::Kind::Memory:
      // Bit 0 is dropped whatever the layout says, since a 1 there would mark the BAR as I/O.
      return built.flags & 0xE;
  }
  return 0;
}

// Joins the two registers of a 64-bit BAR: upper 0x1 and lower 0x80000000 give 0x180000000. The
// flag bits are masked off first.
uint64_t PciType0Function::assignedBase(unsigned bar) const {
  const uint64_t low = bars_[bar] & barMask(bar);
  return is64BitMemory(hardware_.bars[bar]) ? uint64_t{bars_[bar + 1]} << 32 | low : low;
}

// Recomputes every base, not just the written one, because a write to an upper half moves the BAR
// before it.
void PciType0Function::refreshBases() {
  for (unsigned i = 0; i < kBarCount; ++i) bases_[i] = assignedBase(i);
}

uint16_t PciType0Function::command() const {
  return static_cast<uint16_t>(config_[kCommand] | (config_[kCommand + 1] << 8));
}

// The block can be asked first without hiding the header, because setConfigBlock refuses ranges
// that start below 0x40.
uint8_t PciType0Function::readByte(uint16_t reg) {
  if (reg >= kPciConfigSize) return 0xFF;
  if (block_.holds(reg, 1)) {
    return block_.block->readByte(static_cast<uint16_t>(reg - block_.first));
  }
  if (reg < kIdentifier + 4) return byteOf(hardware_.identifier, reg - kIdentifier);
  if (reg >= kClassRevision && reg < kClassRevision + 4) return byteOf(hardware_.classRevision, reg - kClassRevision);
  if (reg == kHeaderType) return headerType_;
  if (reg >= kBar0 && reg < kBarEnd) return byteOf(bars_[(reg - kBar0) / 4], (reg - kBar0) % 4);
  if (reg >= kRomBar && reg < kRomBar + 4) return byteOf(rom_, reg - kRomBar);
  return config_[reg];
}

void PciType0Function::writeByte(uint16_t reg, uint8_t value) {
  if (reg >= kPciConfigSize) return;
  if (block_.holds(reg, 1)) {
    block_.block->writeByte(static_cast<uint16_t>(reg - block_.first), value);
    return;
  }
  if (reg < kIdentifier + 4 || (reg >= kClassRevision && reg < kClassRevision + 4) || reg == kHeaderType) return;
  if (reg < kHeaderEnd) decodeChanged();
  if (reg >= kBar0 && reg < kBarEnd) {
    // A narrow write merges into the BAR; the size mask applies bit by bit,
    // so masking after each byte equals masking the merged value.
    const unsigned bar = (reg - kBar0) / 4;
    // The flags are put back after masking, so a write can't change the BAR's type bits.
    bars_[bar] = (withByte(bars_[bar], (reg - kBar0) % 4, value) & barMask(bar)) | barFlags(bar);
    refreshBases();
    return;
  }
  if (reg >= kRomBar && reg < kRomBar + 4) {
    // Without a ROM the register stays 0, so a sizing write reads back 0.
    if (hardware_.romSize == 0) return;
    const uint32_t merged = withByte(rom_, reg - kRomBar, value);
    // For a 64 KB ROM, a write of all ones leaves 0xFFFF0001: the size mask plus the enable bit.
    rom_ = (merged & kRomAddressMask & ~(hardware_.romSize - 1)) | (merged & kRomEnable);
    return;
  }
  config_[reg] = value;
}

uint32_t PciType0Function::configRead(uint16_t reg, unsigned size) {
  // The identifier, read before every window access, is answered without
  // the header's checks; an access inside the register block goes to it
  // whole. Both are tail calls or leaves; the header's bytes are read out
  // of line.
  if (reg == kIdentifier && size == 4) return hardware_.identifier;
  // Narrow reads inside the identifier: with identifier 0xAABBCCDD, two bytes at register 2 give
  // 0xAABB.
  if (size <= 4 && reg + size <= kIdentifier + 4u) {
    return static_cast<uint32_t>((hardware_.identifier >> (8 * (reg - kIdentifier))) & allOnes(size));
  }
  // An access only partly inside the block falls through to the byte path, where each byte is
  // routed by its own register.
  if (block_.holds(reg, size)) return block_.block->read(static_cast<uint16_t>(reg - block_.first), size);
  return readBytes(reg, size);
}

uint32_t PciType0Function::readBytes(uint16_t reg, unsigned size) {
  return static_cast<uint32_t>(
      assembleBytes(size, 4, [&](unsigned i) { return readByte(static_cast<uint16_t>(reg + i)); }));
}

void PciType0Function::configWrite(uint16_t reg, unsigned size, uint32_t value) {
  if (size != 0 && block_.holds(reg, size)) {
    block_.block->write(static_cast<uint16_t>(reg - block_.first), size, value);
    return;
  }
  writeBytes(reg, size, value);
}

// Each byte follows its own register's rule: a 4-byte write at 0x0C stores three bytes and drops
// the one for the header type at 0x0E. A 4-byte BAR write passes through intermediate bases before
// the last byte settles it.
void PciType0Function::writeBytes(uint16_t reg, unsigned size, uint32_t value) {
  splitBytes(size, 4, value, [&](unsigned i, uint8_t byte) { writeByte(static_cast<uint16_t>(reg + i), byte); });
}

IoDevice* PciType0Function::decodeIo(uint16_t port) {
  DecodeSpan span;
  return decodeIoSpan(port, span);
}

MemoryDevice* PciType0Function::decodeMemory(uint64_t address) {
  DecodeSpan span;
  return decodeMemorySpan(address, span);
}

// BARs are asked in index order, then the legacy decoder, so a BAR wins an overlap. Base 0 is not
// special: an unassigned BAR is still offered ports from 0 once I/O is enabled.
IoDevice* PciType0Function::decodeIoSpan(uint16_t port, DecodeSpan& span) {
  if ((command() & kCommandIoEnable) == 0) return nullptr;
  for (unsigned i = 0; i < kBarCount; ++i) {
    if (hardware_.bars[i].kind != BarLayout::Kind::Io) continue;
    const uint64_t base = barBase(i);
    if (span.claims(port, base, base + hardware_.bars[i].size - 1)) return &windows_[i];
  }
  return legacy_ != nullptr ? legacy_->decodeIoSpan(port, span) : nullptr;
}

// The upper half of a 64-bit BAR has kind None and is skipped, as its value is already part of the
// base before it. The ROM needs both the memory enable and its own enable bit, and yields to the
// BARs.
MemoryDevice* PciType0Function::decodeMemorySpan(uint64_t address, DecodeSpan& span) {
  if ((command() & kCommandMemoryEnable) == 0) return nullptr;
  for (unsigned i = 0; i < kBarCount; ++i) {
    if (hardware_.bars[i].kind != BarLayout::Kind::Memory) continue;
    const uint64_t base = barBase(i);
    if (span.claims(address, base, base + hardware_.bars[i].size - 1)) return &windows_[i];
  }
  if (hardware_.romSize != 0 && (rom_ & kRomEnable) != 0) {
    const uint64_t base = rom_ & kRomAddressMask;
    if (span.claims(address, base, base + hardware_.romSize - 1)) return &romWindow_;
  }
  return legacy_ != nullptr ? legacy_->decodeMemorySpan(address, span) : nullptr;
}

void PciType0Function::setLegacyDecoder(LegacyDecoder& decoder) {
  legacy_ = &decoder;
  // Lets the decoder's own decodeChanged reach this function when its ranges move.
  decoder.owner_ = this;
  decodeChanged();
}

// No decode change is reported: decoding still returns the same window, which looks up its handler
// on each access.
void PciType0Function::setBarHandler(unsigned bar, IoDevice& handler) {
  if (bar >= kBarCount) throw std::invalid_argument("BAR index out of range");
  ioHandlers_[bar] = &handler;
}

void PciType0Function::setBarHandler(unsigned bar, MemoryDevice& handler) {
  if (bar >= kBarCount) throw std::invalid_argument("BAR index out of range");
  memoryHandlers_[bar] = &handler;
}

void PciType0Function::setConfigBlock(uint16_t first, uint16_t last, PciConfigBlock& block) {
  if (first < 0x40 || last < first || last >= kPciConfigSize)
    throw std::invalid_argument("configuration block out of range");
  // The caller's last register is inclusive, while the stored end is one past it: 0xFFF becomes
  // 0x1000.
  block_ = {&block, first, static_cast<uint16_t>(last + 1)};
  decodeChanged();
}

// Turns the bus address into an offset using the current base: port 0x1010 with the BAR at 0x1000
// reaches offset 0x10.
uint32_t PciType0Function::BarWindow::ioRead(uint16_t port, unsigned size) {
  const auto offset = static_cast<uint16_t>(port - owner_->barBase(index_));
  IoDevice* handler = owner_->ioHandlers_[index_];
  return handler != nullptr ? handler->ioRead(offset, size) : owner_->storage_[index_].ioRead(offset, size);
}

void PciType0Function::BarWindow::ioWrite(uint16_t port, unsigned size, uint32_t value) {
  const auto offset = static_cast<uint16_t>(port - owner_->barBase(index_));
  IoDevice* handler = owner_->ioHandlers_[index_];
  if (handler != nullptr) {
    handler->ioWrite(offset, size, value);
  } else {
    owner_->storage_[index_].ioWrite(offset, size, value);
  }
}

uint64_t PciType0Function::BarWindow::memRead(uint64_t address, unsigned size) {
  const uint64_t offset = address - owner_->barBase(index_);
  MemoryDevice* handler = owner_->memoryHandlers_[index_];
  return handler != nullptr ? handler->memRead(offset, size) : owner_->storage_[index_].memRead(offset, size);
}

// False means nothing was copied here. A BAR backed by plain storage has no handler and so refuses
// block copies, though single accesses to it work.
bool PciType0Function::BarWindow::memReadBlock(uint64_t address, std::span<uint8_t> out) {
  MemoryDevice* handler = owner_->memoryHandlers_[index_];
  return handler != nullptr && handler->memReadBlock(address - owner_->barBase(index_), out);
}

bool PciType0Function::BarWindow::memWriteBlock(uint64_t address, std::span<const uint8_t> in) {
  MemoryDevice* handler = owner_->memoryHandlers_[index_];
  return handler != nullptr && handler->memWriteBlock(address - owner_->barBase(index_), in);
}

void PciType0Function::BarWindow::memWrite(uint64_t address, unsigned size, uint64_t value) {
  const uint64_t offset = address - owner_->barBase(index_);
  MemoryDevice* handler = owner_->memoryHandlers_[index_];
  if (handler != nullptr) {
    handler->memWrite(offset, size, value);
  } else {
    owner_->storage_[index_].memWrite(offset, size, value);
  }
}

uint64_t PciType0Function::RomWindow::memRead(uint64_t, unsigned size) {
  return allOnes(size);
}

}  // namespace tvx::sim
