// Function 0's configuration register window and the blocks behind it.
#include "sim/devices/AsicRegisterWindow.h"

#include "sim/machine/ByteLanes.h"

namespace tvx::sim {

namespace {

// Which block a window offset belongs to; the blocks' registers do not
// overlap, so one table lookup dispatches every byte.
enum class Owner : uint8_t { Plain, Descriptor, NvramData, ScanChain, Gpi, ResetCause };

constexpr Owner ownerOf(uint16_t offset) {
  if (offset >= RegionProtection::kDescriptor && offset <= RegionProtection::kSelect) return Owner::Descriptor;
  if (NvramPaging::byteOf(offset, 0)) return Owner::NvramData;
  if (offset >= ScanChain::kFirstRegister && offset <= ScanChain::kLastRegister) return Owner::ScanChain;
  if (GpiBank::owns(offset)) return Owner::Gpi;
  if (AsicResetCause::owns(offset)) return Owner::ResetCause;
  return Owner::Plain;
}

// Offsets from 0x100 on are all plain registers.
constexpr uint16_t kOwnedEnd = 0x100;
static_assert(ownerOf(kOwnedEnd) == Owner::Plain && ownerOf(AsicRegisterWindow::kSize - 1) == Owner::Plain);
// The page number is plain storage and the data registers are the NVRAM's,
// which read and write take as shortcuts.
static_assert(ownerOf(NvramPaging::kPageLow) == Owner::Plain && ownerOf(NvramPaging::kPageHigh) == Owner::Plain);
static_assert(ownerOf(NvramPaging::kData) == Owner::NvramData &&
              ownerOf(NvramPaging::kData + NvramPaging::kDataSize - 1) == Owner::NvramData);
constexpr std::array<Owner, kOwnedEnd> kOwners = [] {
  std::array<Owner, kOwnedEnd> owners{};
  for (uint16_t offset = 0; offset < kOwnedEnd; ++offset) owners[offset] = ownerOf(offset);
  return owners;
}();

Owner owner(uint16_t offset) {
  return offset < kOwnedEnd ? kOwners[offset] : Owner::Plain;
}

// Whether size bytes from offset are all plain registers of the window.
bool plainRun(uint16_t offset, unsigned size) {
  if (offset + size > AsicRegisterWindow::kSize) return false;
  for (unsigned i = 0; i < size; ++i) {
    if (owner(static_cast<uint16_t>(offset + i)) != Owner::Plain) return false;
  }
  return true;
}

}  // namespace

AsicRegisterWindow::AsicRegisterWindow(Nvram& nvram, GpiBank& gpi, AsicResetCause& resetCause, ScanChain& scanChain,
                                       RegionProtection& protection)
    : nvram_(nvram), gpi_(gpi), resetCause_(resetCause), scanChain_(scanChain), protection_(protection) {
  reset();
}

void AsicRegisterWindow::reset() {
  registers_.fill(0);
}

uint8_t AsicRegisterWindow::readByte(uint16_t offset) {
  if (offset >= kSize) return 0xFF;
  switch (owner(offset)) {
    case Owner::Descriptor:
      return static_cast<uint8_t>(protection_.ioRead(offset, 1));
    case Owner::NvramData:
      return nvram_.read(*NvramPaging::byteOf(offset, page()));
    case Owner::ScanChain:
      return scanChain_.readByte(offset - ScanChain::kFirstRegister);
    case Owner::Gpi:
      return gpi_.readByte(offset);
    case Owner::ResetCause:
      return resetCause_.readByte(offset);
    case Owner::Plain:
      break;
  }
  return registers_[offset];
}

void AsicRegisterWindow::writeByte(uint16_t offset, uint8_t value) {
  if (offset >= kSize) return;
  switch (owner(offset)) {
    case Owner::Descriptor:
      protection_.ioWrite(offset, 1, value);
      return;
    case Owner::NvramData:
      nvram_.write(*NvramPaging::byteOf(offset, page()), value);
      return;
    case Owner::ScanChain:
      scanChain_.writeByte(offset - ScanChain::kFirstRegister, value);
      return;
    case Owner::Gpi:
      gpi_.writeByte(offset, value);
      return;
    case Owner::ResetCause:
      resetCause_.writeByte(offset, value);
      return;
    case Owner::Plain:
      break;
  }
  registers_[offset] = value;
}

// A byte, the NVRAM's data registers' one width, is read at once (a data
// register straight from the NVRAM, as readByte would reach it); a wider
// access is its bytes in order, lowest first, each from its own register
// (the region descriptor alone takes a whole access), out of line.
uint32_t AsicRegisterWindow::read(uint16_t offset, unsigned size) {
  if (size == 1) {
    if (const unsigned data = offset - NvramPaging::kData; data < NvramPaging::kDataSize) {
      return nvram_.read(uint64_t{page()} * NvramPaging::kDataSize + data);
    }
    return readByte(offset);
  }
  return readWide(offset, size);
}

uint32_t AsicRegisterWindow::readWide(uint16_t offset, unsigned size) {
  if (isRegionDescriptor(offset, size)) return protection_.ioRead(offset, size);
  return static_cast<uint32_t>(
      assembleBytes(size, 4, [&](unsigned i) { return readByte(static_cast<uint16_t>(offset + i)); }));
}

void AsicRegisterWindow::write(uint16_t offset, unsigned size, uint32_t value) {
  // Plain registers (the page number above all, selected before every
  // NVRAM byte) are stored at once; the blocks' registers are written out
  // of line.
  if (offset == NvramPaging::kPageLow && size == 2) {
    setPage(static_cast<uint16_t>(value));
    return;
  }
  if (size <= 4 && plainRun(offset, size)) {
    splitBytes(size, 4, value, [&](unsigned i, uint8_t byte) { registers_[offset + i] = byte; });
    return;
  }
  writeSlowly(offset, size, value);
}

void AsicRegisterWindow::writeSlowly(uint16_t offset, unsigned size, uint32_t value) {
  if (size == 1) {
    writeByte(offset, static_cast<uint8_t>(value));
    return;
  }
  if (isRegionDescriptor(offset, size)) {
    protection_.ioWrite(offset, size, value);
    return;
  }
  splitBytes(size, 4, value, [&](unsigned i, uint8_t byte) { writeByte(static_cast<uint16_t>(offset + i), byte); });
}

}  // namespace tvx::sim
